// Reads and waits that block as the home platform's calls do, whatever flags a descriptor was
// inherited with, and what a read would find without waiting.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace stand_in {

// Blocks until `fd` is ready for `events`, or will never be; returns what poll reports.
short wait_for(int fd, short events);
// The same for `milliseconds` at most: 0 once they have passed, or a signal came.
short wait_for(int fd, short events, int milliseconds);
bool would_block(ssize_t result);
// Reads once, waiting on a descriptor inherited non-blocking; its flags, which other
// processes share, stay as they are.
ssize_t read_blocking(int fd, void* buffer, std::size_t size);
// How many bytes `fd` holds that nothing has read yet; 0 where it can't tell. Safe in a
// signal handler on Linux, whose ioctl is, though POSIX does not list it.
std::size_t unread(int fd) noexcept;

} // namespace stand_in
