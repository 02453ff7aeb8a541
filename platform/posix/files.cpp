// The file calls over descriptors.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/handle.h"

using stand_in::fd_of;
using stand_in::handle_of;

namespace {

// The terminal, whatever the standard descriptors lead to.
constexpr const char* terminal = "/dev/tty";
constexpr int first_free_fd = 3;

// Writes once; a reader that has gone makes the write fail instead of killing the process.
ssize_t write_without_sigpipe(int fd, const void* buffer, size_t size)
{
    sigset_t pipe_only;
    sigset_t before;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

    ssize_t put;
    do {
        put = write(fd, buffer, size);
    } while (put < 0 && errno == EINTR);
    const int error = errno;
    if (put < 0 && error == EPIPE && !was_pending) {
        const timespec now{};
        sigtimedwait(&pipe_only, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return put;
}

} // namespace

HANDLE GetStdHandle(DWORD which)
{
    int fd = -1;
    if (which == STD_INPUT_HANDLE) {
        fd = STDIN_FILENO;
    } else if (which == STD_OUTPUT_HANDLE) {
        fd = STDOUT_FILENO;
    } else if (which == STD_ERROR_HANDLE) {
        fd = STDERR_FILENO;
    }
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
        return INVALID_HANDLE_VALUE;
    }
    return handle_of(fd);
}

DWORD GetFileType(HANDLE file)
{
    struct stat st;
    if (fstat(fd_of(file), &st) != 0) {
        return FILE_TYPE_UNKNOWN;
    }
    if (S_ISCHR(st.st_mode)) {
        return FILE_TYPE_CHAR;
    }
    if (S_ISREG(st.st_mode)) {
        return FILE_TYPE_DISK;
    }
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        return FILE_TYPE_PIPE;
    }
    return FILE_TYPE_UNKNOWN;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* got, OVERLAPPED*)
{
    ssize_t n;
    do {
        n = read(fd_of(file), buffer, size);
    } while (n < 0 && errno == EINTR);
    *got = n > 0 ? static_cast<DWORD>(n) : 0;
    return n >= 0 ? TRUE : FALSE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* put, OVERLAPPED*)
{
    const ssize_t n = write_without_sigpipe(fd_of(file), buffer, size);
    *put = n > 0 ? static_cast<DWORD>(n) : 0;
    return n >= 0 ? TRUE : FALSE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG*, DWORD method)
{
    if (method != FILE_CURRENT) {
        errno = EINVAL;
        return INVALID_SET_FILE_POINTER;
    }
    const off_t position = lseek(fd_of(file), distance, SEEK_CUR);
    return position < 0 ? INVALID_SET_FILE_POINTER : static_cast<DWORD>(position);
}

HANDLE CreateFileA(const CHAR* name, DWORD, DWORD, SECURITY_ATTRIBUTES*, DWORD, DWORD, HANDLE)
{
    if (std::strcmp(name, "CONIN$") != 0 && std::strcmp(name, "CONOUT$") != 0) {
        errno = ENOENT;
        return INVALID_HANDLE_VALUE;
    }
    int fd = open(terminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Kept off the standard descriptors: a closed one must stay closed.
    if (fd >= 0 && fd < first_free_fd) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, first_free_fd);
        close(fd);
        fd = moved;
    }
    return fd < 0 ? INVALID_HANDLE_VALUE : handle_of(fd);
}

BOOL CloseHandle(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return FALSE;
    }
    return close(fd_of(handle)) == 0 ? TRUE : FALSE;
}
