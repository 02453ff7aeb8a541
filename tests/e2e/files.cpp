/*
 * Gives the tests descriptors to hand to a program and reads back what it left in them. Set-up
 * calls throw on failure, while the two readers return what they got before an error. What is
 * opened here is close-on-exec, so a program started later inherits none of it by accident.
 */
#include "tests/e2e/files.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "tests/e2e/failure.h"

namespace e2e {

int temp_file(const std::string& bytes)
{
    const int fd =
        open(std::filesystem::temp_directory_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail("temporary file");
    }
    // pwrite leaves the file offset at 0, so whoever reads the descriptor next starts at the first
    // byte.
    if (pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        // Kept first, as close may overwrite errno.
        const int error = errno;
        close(fd);
        fail("temporary file of " + std::to_string(bytes.size()) + " bytes", error);
    }
    return fd;
}

// pread leaves alone the offset, which a process sharing the descriptor would see move.
std::string contents(int fd)
{
    std::string out;
    char chunk[4096];
    off_t at = 0;
    for (ssize_t n; (n = pread(fd, chunk, sizeof chunk, at)) > 0; at += n) {
        out.append(chunk, static_cast<std::size_t>(n));
    }
    return out;
}

std::string read_to_end(int fd)
{
    std::string out;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno != EINTR) {
            break;
        }
        if (n > 0) {
            out.append(chunk, static_cast<std::size_t>(n));
        }
    }
    return out;
}

pipe_ends make_pipe()
{
    int ends[2] = {closed, closed};
    if (pipe2(ends, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    return {ends[0], ends[1]};
}

std::string fill(int write_end)
{
    const int flags = fcntl(write_end, F_GETFL);
    // O_NONBLOCK belongs to the open pipe end, so duplicates of it see the flag too until it is
    // restored below.
    if (flags < 0 || fcntl(write_end, F_SETFL, flags | O_NONBLOCK) != 0) {
        fail("fcntl of a pipe to fill");
    }
    // A write of up to a page is all or nothing: the last room is filled a byte at a time.
    const std::string chunk(4096, 'f');
    std::string filler;
    for (const std::size_t size : {chunk.size(), std::size_t{1}}) {
        ssize_t n;
        while ((n = write(write_end, chunk.data(), size)) > 0) {
            filler.append(static_cast<std::size_t>(n), 'f');
        }
        if (errno != EAGAIN) {
            fail("fill a pipe");
        }
    }
    if (fcntl(write_end, F_SETFL, flags) != 0) {
        fail("fill a pipe");
    }
    return filler;
}

// Marks the caller's variable closed, so a second call can't close a reused number.
void close_fd(int& fd)
{
    if (fd != closed) {
        close(fd);
        fd = closed;
    }
}

} // namespace e2e
