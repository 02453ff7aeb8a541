// The console devices and mode over the controlling terminal: both devices, "CONIN$" and
// "CONOUT$", are the terminal, which the console input takes over (terminal.h) until the
// last of them is closed; the input mode is the terminal's. Its key events: key_wait.cpp.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/handle.h"
#include "platform/posix/key_wait.h"
#include "platform/posix/terminal.h"

using stand_in::fd_of;
using stand_in::handle_of;

namespace {

// The terminal, whatever the standard descriptors lead to.
constexpr const char* terminal_path = "/dev/tty";
constexpr int first_free_fd = 3;

// Both console devices are the terminal, opened once for both: their handles share its
// descriptor, which goes with the last of them, and the terminal is let go then.
struct console_devices {
    int fd = -1;
    int handles = 0;
    bool no_terminal = false; // a process without one learns it once, for both devices
};

console_devices console_device;

} // namespace

HANDLE CreateFileA(const CHAR* name, DWORD, DWORD, SECURITY_ATTRIBUTES*, DWORD, DWORD, HANDLE)
{
    if (std::strcmp(name, "CONIN$") != 0 && std::strcmp(name, "CONOUT$") != 0) {
        errno = ENOENT;
        return INVALID_HANDLE_VALUE;
    }
    if (console_device.handles == 0) {
        if (console_device.no_terminal) {
            errno = ENXIO;
            return INVALID_HANDLE_VALUE;
        }
        int fd = open(terminal_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
        console_device.no_terminal = fd < 0 && errno == ENXIO;
        // Kept off the standard descriptors: a closed one must stay closed.
        if (fd >= 0 && fd < first_free_fd) {
            const int moved = fcntl(fd, F_DUPFD_CLOEXEC, first_free_fd);
            close(fd);
            fd = moved;
        }
        if (fd < 0) {
            return INVALID_HANDLE_VALUE;
        }
        console_device.fd = fd;
    }
    ++console_device.handles;
    if (std::strcmp(name, "CONIN$") == 0) {
        stand_in::terminal::open(console_device.fd);
    }
    return handle_of(console_device.fd);
}

BOOL CloseHandle(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return FALSE;
    }
    const int fd = fd_of(handle);
    if (console_device.handles > 0 && fd == console_device.fd) {
        if (--console_device.handles > 0) {
            return TRUE;
        }
        console_device.fd = -1;
        stand_in::terminal::close();
    }
    return close(fd) == 0 ? TRUE : FALSE;
}

BOOL GetConsoleMode(HANDLE console, DWORD* mode)
{
    if (!stand_in::terminal::is_console(fd_of(console))) {
        return FALSE;
    }
    *mode = stand_in::terminal::mode();
    return TRUE;
}

BOOL SetConsoleMode(HANDLE console, DWORD mode)
{
    if (!stand_in::terminal::is_console(fd_of(console))) {
        return FALSE;
    }
    if ((mode & ENABLE_LINE_INPUT) == 0) {
        return stand_in::key_reads_begin(fd_of(console), mode) ? TRUE : FALSE;
    }
    return stand_in::terminal::set_mode(mode) ? TRUE : FALSE;
}
