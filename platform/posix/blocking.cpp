/*
 * Keeps signals and inherited non-blocking flags from surfacing as failed reads: read_blocking()
 * tries first, and sleeps in wait_for() only when would_block() finds nothing there yet.
 */
#include "platform/posix/blocking.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace stand_in {

short wait_for(int fd, short events)
{
    pollfd p{fd, events, 0};
    // With no deadline, restarting after a signal loses nothing.
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    return p.revents;
}

short wait_for(int fd, short events, int milliseconds)
{
    pollfd p{fd, events, 0};
    // Not restarted after a signal, which would begin the whole timeout again.
    return poll(&p, 1, milliseconds) > 0 ? p.revents : 0;
}

bool would_block(ssize_t result)
{
    return result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

ssize_t read_blocking(int fd, void* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (!would_block(n)) {
            return n;
        }
        wait_for(fd, POLLIN);
    }
}

std::size_t unread(int fd) noexcept
{
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

} // namespace stand_in
