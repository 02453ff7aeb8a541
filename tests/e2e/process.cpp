#include "tests/e2e/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace e2e {

namespace {

// Forks: the child goes on in a group of its own, in the foreground unless told otherwise;
// the parent waits for it and ends as it ended.
void become_a_job(int terminal, bool in_background)
{
    const pipe_ends ready = make_pipe();
    const pid_t job = fork();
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
        kill(getpid(), WTERMSIG(status));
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

} // namespace

pid_t start(const std::array<int, 3>& fds, const launch& how)
{
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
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
        become_a_job(how.terminal, how.in_background);
    }
    // Lift every descriptor above the standard ones first, so no dup2 overwrites another.
    std::array<int, 3> lifted{};
    for (int i = 0; i < 3; ++i) {
        lifted[i] = fds[i] == closed ? closed : fcntl(fds[i], F_DUPFD, 10);
    }
    for (int i = 0; i < 3; ++i) {
        if (lifted[i] == closed) {
            close(i);
        } else {
            dup2(lifted[i], i);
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
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL); // not waited for, so no other process can have its pid
        waitpid(pid, &status, 0);
        return {};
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

namespace {

// The fields of /proc/PID/stat after the name, or nothing once there is no such process. One
// read: a process that goes after the open makes it fail, never give half a line.
std::string stat_fields(pid_t pid)
{
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char bytes[1024];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    close(fd);
    const std::string_view line(bytes, n > 0 ? static_cast<std::size_t>(n) : 0);
    const auto paren = line.rfind(')');
    return paren == std::string_view::npos || paren + 2 >= line.size()
               ? std::string()
               : std::string(line.substr(paren + 2));
}

} // namespace

char state_of(pid_t pid)
{
    const std::string fields = stat_fields(pid);
    return fields.empty() ? gone : fields[0];
}

long ticks_of(pid_t pid)
{
    // The state, 10 more fields, then the user and the system time.
    std::istringstream fields(stat_fields(pid));
    std::string skipped;
    for (int i = 0; i < 11; ++i) {
        fields >> skipped;
    }
    long user = 0;
    long system = 0;
    fields >> user >> system;
    return user + system;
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

int temp_file(const std::string& bytes)
{
    const int fd =
        open(std::filesystem::temp_directory_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 && !bytes.empty()) {
        (void)!write(fd, bytes.data(), bytes.size());
        lseek(fd, 0, SEEK_SET);
    }
    return fd;
}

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
        return {};
    }
    return {ends[0], ends[1]};
}

void close_fd(int& fd)
{
    if (fd != closed) {
        close(fd);
        fd = closed;
    }
}

} // namespace e2e
