// Files and pipes for the end-to-end tests.
#pragma once

#include <string>

namespace e2e {

inline constexpr int closed = -1;

// A regular file without a name, holding `bytes`, positioned at its start. Throws when it
// can't, as the other helpers here do: -1 would pass for a closed descriptor.
int temp_file(const std::string& bytes = "");
std::string contents(int fd);
std::string read_to_end(int fd);

struct pipe_ends {
    int read = closed;
    int write = closed;
};
// Throws when it can't.
pipe_ends make_pipe();
// Writes to the pipe's write end until it holds no more, and gives what it wrote; the end
// keeps its flags.
std::string fill(int write_end);
void close_fd(int& fd);

} // namespace e2e
