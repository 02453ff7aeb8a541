// The file calls over descriptors: the standard handles and what kind of file each is,
// reads, writes and moves. A read of the console's terminal is a line read (line.h).

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/blocking.h"
#include "platform/posix/handle.h"
#include "platform/posix/line.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

using stand_in::fd_of;
using stand_in::handle_of;
using stand_in::read_blocking;
using stand_in::wait_for;
using stand_in::would_block;

namespace {

// What each standard descriptor leads to, learnt with one call when its handle is first
// asked for: the console layer never closes or replaces them.
struct standard_kind {
    bool known = false;
    int error = 0; // of fstat; EBADF for a closed descriptor
    mode_t mode = 0;
};

struct standard_files {
    std::array<standard_kind, 3> kinds;
    bool sigpipe_ignored = false;
};

standard_files standard;

// fstat's answer for `fd`: from what the standard descriptors are known to be, if it is one.
int kind_of(int fd, mode_t& mode)
{
    const bool is_standard = fd >= 0 && fd < static_cast<int>(standard.kinds.size());
    if (is_standard && standard.kinds[fd].known) {
        mode = standard.kinds[fd].mode;
        return standard.kinds[fd].error;
    }
    struct stat st;
    const int error = fstat(fd, &st) == 0 ? 0 : errno;
    mode = error == 0 ? st.st_mode : 0;
    if (is_standard) {
        standard.kinds[fd] = {true, error, mode};
    }
    return error;
}

bool is_pipe_mode(mode_t mode)
{
    return S_ISFIFO(mode) || S_ISSOCK(mode);
}

bool is_pipe(int fd)
{
    mode_t mode = 0;
    return kind_of(fd, mode) == 0 && is_pipe_mode(mode);
}

// A descriptor whose kind can't be told may be a pipe.
bool may_raise_sigpipe(int fd)
{
    mode_t mode = 0;
    return kind_of(fd, mode) != 0 || is_pipe_mode(mode);
}

ssize_t write_retried(int fd, const void* buffer, size_t size)
{
    ssize_t put;
    do {
        put = write(fd, buffer, size);
    } while (put < 0 && errno == EINTR);
    return put;
}

// Writes once; a reader that has gone makes the write fail instead of killing the process,
// since SIGPIPE is ignored from the first write that could raise it.
ssize_t write_without_sigpipe(int fd, const void* buffer, size_t size)
{
    if (!standard.sigpipe_ignored && may_raise_sigpipe(fd)) {
        stand_in::signals::ignore(SIGPIPE);
        standard.sigpipe_ignored = true;
    }
    return write_retried(fd, buffer, size);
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
    mode_t mode = 0;
    if (fd < 0 || kind_of(fd, mode) == EBADF) {
        return INVALID_HANDLE_VALUE;
    }
    return handle_of(fd);
}

DWORD GetFileType(HANDLE file)
{
    mode_t mode = 0;
    if (kind_of(fd_of(file), mode) != 0) {
        return FILE_TYPE_UNKNOWN;
    }
    if (S_ISCHR(mode)) {
        return FILE_TYPE_CHAR;
    }
    if (S_ISREG(mode)) {
        return FILE_TYPE_DISK;
    }
    if (is_pipe_mode(mode)) {
        return FILE_TYPE_PIPE;
    }
    return FILE_TYPE_UNKNOWN;
}

namespace {

// Asked once: the console layer never replaces standard input.
std::optional<bool> standard_input_reads_it;

// Whether `fd` reads from the console's terminal, whatever descriptor it is: only the
// process's controlling terminal tells it its foreground group; asked of any other file,
// terminal or not, tcgetpgrp fails with ENOTTY.
bool reads_the_console(int fd)
{
    if (!stand_in::terminal::is_open()) {
        return false;
    }
    if (fd != STDIN_FILENO) {
        return tcgetpgrp(fd) != -1;
    }
    if (!standard_input_reads_it) {
        standard_input_reads_it = tcgetpgrp(STDIN_FILENO) != -1;
    }
    return *standard_input_reads_it;
}

} // namespace

BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* got, OVERLAPPED*)
{
    const int fd = fd_of(file);
    const ssize_t n = reads_the_console(fd) ? stand_in::read_line(fd, buffer, size)
                                            : read_blocking(fd, buffer, size);
    *got = n > 0 ? static_cast<DWORD>(n) : 0;
    return n >= 0 ? TRUE : FALSE;
}

// Writes everything, as the home platform's call does, or stops at the first failure.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* put, OVERLAPPED*)
{
    const int fd = fd_of(file);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    DWORD done = 0;
    ssize_t n = 0;
    while (done < size) {
        n = write_without_sigpipe(fd, bytes + done, size - done);
        if (would_block(n)) {
            wait_for(fd, POLLOUT);
        } else if (n <= 0) {
            break;
        } else {
            done += static_cast<DWORD>(n);
        }
    }
    *put = done;
    return n >= 0 || done > 0 ? TRUE : FALSE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method)
{
    if (method != FILE_CURRENT) {
        errno = EINVAL;
        return INVALID_SET_FILE_POINTER;
    }
    // A pipe has no position; known to be one, it needs no call to say so.
    if (is_pipe(fd_of(file))) {
        errno = ESPIPE;
        return INVALID_SET_FILE_POINTER;
    }
    const std::int64_t move =
        distance_high == nullptr
            ? distance
            : std::int64_t{*distance_high} * 0x100000000 + static_cast<std::uint32_t>(distance);
    const off_t position = lseek(fd_of(file), move, SEEK_CUR);
    if (position < 0) {
        return INVALID_SET_FILE_POINTER;
    }
    if (distance_high != nullptr) {
        *distance_high = static_cast<LONG>(position >> 32);
    }
    return static_cast<DWORD>(position);
}
