// Running the built program with chosen standard descriptors, and watching it.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

inline constexpr int closed = -1;
inline constexpr std::chrono::seconds patience{30};

// Starts the program in a session of its own with `fds` as its descriptors 0, 1 and 2;
// `terminal`, when given, becomes its controlling terminal; `ignored`, when given, is a
// signal it starts with ignored.
pid_t start(const std::array<int, 3>& fds, int terminal = closed,
            const std::vector<std::string>& args = {}, int ignored = 0);

struct ending {
    bool exited = false;
    int status = -1; // the exit status, or the signal that ended it
};
// Waits for the program to end; kills it when it takes longer than `patience`.
ending wait(pid_t pid);
bool running(pid_t pid);
// The state letter of /proc/PID/stat: R while it computes, S while it waits.
char state_of(pid_t pid);

// A regular file without a name, holding `bytes`, positioned at its start.
int temp_file(const std::string& bytes = "");
std::string contents(int fd);
std::string read_to_end(int fd);

struct pipe_ends {
    int read = closed;
    int write = closed;
};
pipe_ends make_pipe();
void close_fd(int& fd);

// Repeats `check` until it holds or `patience` runs out.
template <class Check> bool eventually(Check check)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        struct timespec pause = {0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

} // namespace e2e
