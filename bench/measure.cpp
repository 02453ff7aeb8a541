// Runs a program and measures one thing about the run; prints one number.
//
//   measure run INPUT PROGRAM...     seconds until it ends, INPUT on standard input
//   measure prompt PROGRAM...        seconds until 50 bytes reach a pipe on standard output
//   measure memory INPUT PROGRAM...  peak resident memory in KiB
//   measure wait PROGRAM...          clock ticks of processor time during a 3-second key
//                                    wait on a pseudo-terminal

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

pid_t spawn(char** program, int in, int out, int terminal = -1)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (terminal >= 0) {
            ioctl(terminal, TIOCSCTTY, 0);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        closefrom(3);
        execvp(program[0], program);
        _exit(127);
    }
    return pid;
}

long ticks_of(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), {});
    const char* p = std::strrchr(line.c_str(), ')');
    long utime = 0;
    long stime = 0;
    // After the name: state, then fields 4 to 13, then utime and stime.
    std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime);
    return utime + stime;
}

int run(const std::string& input, char** program, bool memory)
{
    int in[2];
    if (pipe(in) != 0) {
        return 1;
    }
    const int null = open("/dev/null", O_WRONLY);
    const auto start = clock_type::now();
    const pid_t pid = spawn(program, in[0], null);
    close(in[0]);
    close(null);
    (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (memory) {
        std::printf("%ld\n", usage.ru_maxrss);
    } else {
        std::printf("%.4f\n", seconds_since(start));
    }
    return 0;
}

int prompt(char** program)
{
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        return 1;
    }
    const auto start = clock_type::now();
    const pid_t pid = spawn(program, in[0], out[1]);
    close(in[0]);
    close(out[1]);
    char bytes[64];
    std::size_t got = 0;
    for (ssize_t n; got < 50 && (n = read(out[0], bytes, sizeof bytes)) > 0;) {
        got += static_cast<std::size_t>(n);
    }
    const double elapsed = seconds_since(start);
    (void)!write(in[1], "1\n", 2);
    close(in[1]);
    waitpid(pid, nullptr, 0);
    std::printf("%.6f\n", elapsed);
    return got < 50;
}

int wait_ticks(char** program)
{
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return 1;
    }
    const pid_t pid = spawn(program, slave, slave, slave);
    (void)!write(master, "3\r", 2);
    termios t{};
    // Until the wait has put the terminal in raw input: keyboard signals off as well.
    constexpr tcflag_t cooked = ICANON | ISIG;
    for (int i = 0; i < 1000; ++i) {
        tcgetattr(slave, &t);
        if ((t.c_lflag & cooked) == 0) {
            break;
        }
        usleep(5000);
    }
    const long before = ticks_of(pid);
    sleep(3);
    const long during = ticks_of(pid) - before;
    (void)!write(master, "x", 1);
    waitpid(pid, nullptr, 0);
    std::printf("%ld\n", during);
    return (t.c_lflag & cooked) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure run|prompt|memory|wait ...\n");
        return 2;
    }
    const std::string what = argv[1];
    if (what == "run" || what == "memory") {
        return argc < 4 ? 2 : run(argv[2], argv + 3, what == "memory");
    }
    if (what == "prompt") {
        return prompt(argv + 2);
    }
    if (what == "wait") {
        return wait_ticks(argv + 2);
    }
    return 2;
}
