// What /proc says of a process, its stat line and where it sleeps: for the tests, and for
// the benchmark's measuring tool, which is built from its one source file.
#pragma once

#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace e2e {

struct proc_stat {
    char state;   // R while it computes, S while it waits, T stopped, Z ended
    pid_t parent; // the process it is a child of
    pid_t group;
    pid_t session;
    pid_t foreground; // the group that has its terminal in the foreground, or -1
    long ticks;       // the processor time it has used, user and system, in clock ticks
};

// Nothing when `line` is no such line. The name may hold any byte: it ends at the last ')'.
inline std::optional<proc_stat> parse_proc_stat(std::string_view line)
{
    const auto paren = line.rfind(')');
    if (paren == std::string_view::npos || paren + 2 >= line.size()) {
        return std::nullopt;
    }
    // After the name: the state, the parent, the group, the session, the terminal, its
    // foreground group, 5 more fields, then the user and the system time.
    std::istringstream fields{std::string(line.substr(paren + 2))};
    proc_stat stat{};
    std::string skipped;
    fields >> stat.state >> stat.parent >> stat.group >> stat.session >> skipped >> stat.foreground;
    for (int i = 0; i < 5; ++i) {
        fields >> skipped;
    }
    long user = 0;
    long system = 0;
    if (!(fields >> user >> system)) {
        return std::nullopt;
    }
    stat.ticks = user + system;
    return stat;
}

// Nothing once there is no such process. One read: a process that goes after the open makes
// it fail, never give half a line.
inline std::optional<proc_stat> proc_stat_of(pid_t pid)
{
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    char bytes[1024];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    close(fd);
    return parse_proc_stat(std::string_view(bytes, n > 0 ? static_cast<std::size_t>(n) : 0));
}

// Where it sleeps in the kernel, as /proc/PID/wchan names the function: "0" while it runs,
// "" once it has gone.
inline std::string sleeping_in(pid_t pid)
{
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string function;
    wchan >> function;
    return function;
}

// Where a process sleeps in a read of a terminal, in a poll, and in a wait for a child: an
// emulated program as much as a native one.
inline constexpr std::string_view reading_a_terminal = "wait_woken";
inline constexpr std::string_view polling = "do_sys_poll";
inline constexpr std::string_view waiting_for_a_child = "do_wait";
// Where it sleeps in a read of a pipe (the function's name has a prefix in newer kernels),
// and in the open of a named pipe that waits for the other end.
inline constexpr std::string_view reading_a_pipe = "pipe_read";
inline constexpr std::string_view opening_a_pipe = "wait_for_partner";

} // namespace e2e
