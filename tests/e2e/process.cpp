#include "tests/e2e/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/key_timing.h"
#include "tests/e2e/failure.h"
#include "tests/e2e/proc_stat.h"

namespace e2e {

namespace {

// Forks: the child goes on in a group of its own, in the foreground unless told otherwise;
// the parent waits for it and ends as it ended. `ready` tells the child when it is in place.
void become_a_job(int terminal, bool in_background, const pipe_ends& ready)
{
    const pid_t job = fork();
    if (job < 0) {
        _exit(127);
    }
    if (job == 0) {
        setpgid(0, 0);
        char byte = 0;
        (void)!read(ready.read, &byte, 1);
        return;
    }
    setpgid(job, job);
    if (!in_background) {
        tcsetpgrp(terminal, job);
    }
    (void)!write(ready.write, "g", 1);
    // As a shell holds no pipe of its jobs: a reader kept here would outlive the test's.
    closefrom(0);
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// Whether `pid` is a child of this process not waited for yet, the one kind of pid safe to
// signal: one of 0 or below names a group or every process, any other may be a stranger's.
// `info` then tells whether it has ended; it stays to be waited for.
bool own_child(pid_t pid, siginfo_t& info)
{
    info = {};
    return pid > 0 &&
           waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// The words that run `program`: the emulator's first for one built here.
std::vector<std::string> command_of(const std::string& program)
{
    if (program != FIB_PATH && program != PROBE_PATH) {
        return {program};
    }
    std::vector<std::string> words = emulator;
    words.push_back(program);
    return words;
}

// Descriptors the parent makes for a child, so that a failure throws here rather than pass
// for a closed descriptor there; closed once it has forked.
struct for_the_child {
    pipe_ends ready; // with as_job
    // Copies of `fds` above the standard descriptors, so that no dup2 overwrites another.
    std::array<int, 3> lifted{closed, closed, closed};

    for_the_child(const std::array<int, 3>& fds, bool as_job)
    {
        if (as_job) {
            ready = make_pipe();
        }
        for (int i = 0; i < 3; ++i) {
            if (fds[i] != closed && (lifted[i] = fcntl(fds[i], F_DUPFD_CLOEXEC, 10)) < 0) {
                const int error = errno;
                close_all();
                fail("copy of descriptor " + std::to_string(fds[i]), error);
            }
        }
    }
    for_the_child(const for_the_child&) = delete;
    for_the_child& operator=(const for_the_child&) = delete;
    ~for_the_child() { close_all(); }

    void close_all()
    {
        for (int& fd : lifted) {
            close_fd(fd);
        }
        close_fd(ready.read);
        close_fd(ready.write);
    }
};

} // namespace

pid_t start(const std::array<int, 3>& fds, const launch& how)
{
    const for_the_child given(fds, how.as_job);
    const pid_t pid = fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid != 0) {
        return pid;
    }
    setsid();
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (how.ignored != 0) {
        signal(how.ignored, SIG_IGN);
    }
    if (how.terminal != closed) {
        ioctl(how.terminal, TIOCSCTTY, 0);
    }
    if (how.as_job) {
        become_a_job(how.terminal, how.in_background, given.ready);
    }
    for (int i = 0; i < 3; ++i) {
        if (given.lifted[i] == closed) {
            close(i);
        } else if (dup2(given.lifted[i], i) < 0) {
            _exit(127);
        }
    }
    closefrom(3);
    std::vector<std::string> words = command_of(how.program);
    words.insert(words.end(), how.args.begin(), how.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

std::string fib_command_line()
{
    std::string line;
    for (const std::string& word : command_of(FIB_PATH)) {
        line += (line.empty() ? "" : " ") + word;
    }
    return line;
}

ending wait(pid_t pid)
{
    siginfo_t info;
    if (!own_child(pid, info)) {
        throw std::invalid_argument("no child to wait for has the pid " + std::to_string(pid));
    }
    int status = 0;
    std::string why;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, pid, why)) {
        send_signal(pid, SIGKILL);
        waitpid(pid, &status, 0);
        throw std::runtime_error("waited for process " + std::to_string(pid) +
                                 " to end, and killed it: " + why);
    }
    if (WIFEXITED(status)) {
        return {true, WEXITSTATUS(status)};
    }
    return {false, WTERMSIG(status)};
}

bool running(pid_t pid)
{
    siginfo_t info;
    return own_child(pid, info) && info.si_pid == 0;
}

void send_signal(pid_t pid, int signal)
{
    // A child not waited for keeps its pid, and with it the id of the session it leads.
    siginfo_t info;
    if (!own_child(pid, info) && (pid <= 0 || !own_child(getsid(pid), info))) {
        throw std::invalid_argument("no process started here has the pid " + std::to_string(pid));
    }
    if (kill(pid, signal) != 0) {
        fail("signal " + std::to_string(signal) + " to " + std::to_string(pid));
    }
}

char state_of(pid_t pid)
{
    const std::optional<proc_stat> stat = proc_stat_of(pid);
    return stat ? stat->state : gone;
}

long ticks_of(pid_t pid)
{
    const std::optional<proc_stat> stat = proc_stat_of(pid);
    return stat ? stat->ticks : 0;
}

long long bytes_read_by(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    long long count = -1;
    while (io >> name >> count && name != "rchar:") {
    }
    return name == "rchar:" ? count : -1;
}

std::uint64_t caught_signals_of(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigCgt:")) {
            return std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
        }
    }
    throw std::runtime_error("no signal mask for process " + std::to_string(pid));
}

bool sleeps_polling(pid_t pid)
{
    return sleeping_in(pid) == polling;
}

namespace {

// A process as a look at its session finds it.
struct member {
    pid_t pid;
    char state;
    std::string where; // as sleeping_in() tells
    long long bytes_read;

    bool operator==(const member&) const = default;
};

// The processes of `session` that are more than zombies, as /proc shows them now.
// A zombie whose threads have not all ended yet, as an emulator's main thread is while the
// others still go: it can't be waited for until they have.
bool threads_still_ending(pid_t pid)
{
    std::error_code error;
    std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error);
    int threads = 0;
    for (; !error && task != std::filesystem::directory_iterator(); task.increment(error)) {
        ++threads;
    }
    return threads > 1;
}

std::vector<member> live_members_of(pid_t session)
{
    std::vector<member> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        const std::optional<proc_stat> stat = pid > 0 ? proc_stat_of(pid) : std::nullopt;
        if (stat && stat->session == session && (stat->state != 'Z' || threads_still_ending(pid))) {
            found.push_back({pid, stat->state, sleeping_in(pid), bytes_read_by(pid)});
        }
    }
    return found;
}

// The pseudo-terminals among the descriptors of `pid`, as paths that open them anew.
std::vector<std::string> terminals_of(pid_t pid)
{
    std::vector<std::string> found;
    std::error_code error;
    std::filesystem::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", error);
    for (; !error && fd != std::filesystem::directory_iterator(); fd.increment(error)) {
        std::error_code unread;
        if (std::filesystem::read_symlink(fd->path(), unread).string().starts_with("/dev/pts/")) {
            found.push_back(fd->path());
        }
    }
    return found;
}

// Whether the terminal holds input that a read would take now, or has hung up. The ask also
// hands its reader whatever was typed and not yet taken in, which a look at the reader alone
// would not see coming, and puts the echo of it on the screen.
bool holds_input(const std::string& terminal)
{
    const int fd = open(terminal.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false; // gone with its process
    }
    pollfd p{fd, POLLIN, 0};
    const bool holds = poll(&p, 1, 0) != 0;
    close(fd);
    return holds;
}

// Whether it sleeps in a poll that only the test can end, as the call /proc shows it in
// tells: one with no time limit, or the key wait's in the foreground, which wakes only to look
// whether its group still has the terminal and sleeps again. That call speaks the kernel's
// numbering, which an emulated program's is not.
bool polls_until_the_test_acts(pid_t pid)
{
#ifdef SYS_poll
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string descriptors;
    std::string count;
    std::string timeout;
    if (emulated || !(call >> number >> descriptors >> count >> timeout) || number != SYS_poll) {
        return false;
    }
    // An int, whatever the width of the register.
    const std::int32_t milliseconds =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(std::stoull(timeout, nullptr, 16)));
    if (milliseconds < 0) {
        return true;
    }
    const std::optional<proc_stat> stat = proc_stat_of(pid);
    return milliseconds == stand_in::foreground_look.count() && stat &&
           stat->group == stat->foreground;
#else
    (void)pid;
    return false;
#endif
}

// How `m` waits when only the test can end its wait; empty when it may end by itself.
std::string waits_for_the_test(const member& m)
{
    if (m.state != 'S') {
        return "";
    }
    if (m.where == waiting_for_a_child) {
        return "waits for a child";
    }
    // That wait is a socket's as well: one with no terminal may be that.
    if (m.where == reading_a_terminal && !terminals_of(m.pid).empty()) {
        return "reads the terminal";
    }
    // The test holds the other end, or a process of the session does, which is itself at rest.
    if (m.where.ends_with(reading_a_pipe) || m.where == opening_a_pipe) {
        return "reads a pipe";
    }
    if (m.where == polling && polls_until_the_test_acts(m.pid)) {
        return "polls until the test acts";
    }
    return "";
}

} // namespace

std::string at_rest(pid_t pid)
{
    // The quick look first: while the one watched goes on, so may the rest.
    const char state = state_of(pid);
    if (state != gone && (state != 'Z' || threads_still_ending(pid)) &&
        waits_for_the_test({pid, state, sleeping_in(pid), 0}).empty()) {
        return "";
    }
    // A session outlives its leader while any of its processes does.
    const pid_t found = getsid(pid);
    const pid_t session = found > 0 ? found : pid;
    const std::vector<member> before = live_members_of(session);
    if (before.empty()) {
        return "process " + std::to_string(pid) + " and its session have ended";
    }
    std::string told;
    for (const member& m : before) {
        const std::string how = waits_for_the_test(m);
        if (how.empty()) {
            return "";
        }
        for (const std::string& terminal : terminals_of(m.pid)) {
            if (holds_input(terminal)) {
                return "";
            }
        }
        told += (told.empty() ? "process " : ", ") + std::to_string(m.pid) + " " + how;
    }
    // Seen the same once the typed input was handed over: none of them woke, and none woke,
    // did something and slept again where it was.
    return live_members_of(session) == before ? told : "";
}

} // namespace e2e
