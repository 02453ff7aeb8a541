// A line read from the console's terminal: what one read of it brings and when the line ends,
// with the terminal set for the line (terminal.h). As on the console, the typed line belongs
// to the reads of standard input: what one read can't take is handed to the next ones, and
// never to the key wait or to whoever reads the terminal after the process.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace stand_in {

ssize_t read_line(int fd, void* buffer, std::size_t size);

} // namespace stand_in
