// Runs a program and measures its runs; prints the figures on one line.
//
//   measure run INPUT PROGRAM...     wall and processor seconds of one run, INPUT on standard
//                                    input and standard output on the null device
//   measure memory INPUT PROGRAM...  peak resident memory of one such run, in KiB
//   measure dialogue pipe|terminal LINE PROGRAM...
//                                    one dialogue on pipes or on a pseudo-terminal: LINE is
//                                    typed once the prompt is out and, on the terminal, a key
//                                    once the term is; prints the wall and processor seconds
//                                    to the prompt and of the whole run
//   measure pair pipe|terminal COUNT LINE FIRST SECOND
//                                    COUNT such dialogues of each program, in turn; prints the
//                                    ratios of the first's four medians to the second's
//   measure wait SECONDS PROGRAM...  milliseconds of processor time during a key wait of
//                                    SECONDS on a pseudo-terminal, with no key

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tests/e2e/proc_stat.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double seconds_of(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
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

std::string contents_of(const std::string& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Processor time of a running process, to the nanosecond: clock ticks are far too coarse for
// a start-up.
double processor_seconds_of(pid_t pid)
{
    const std::string line = contents_of("/proc/" + std::to_string(pid) + "/schedstat");
    return std::strtod(line.c_str(), nullptr) / 1e9;
}

// The processor seconds of an ended child, with its wall seconds since start.
struct ended {
    double wall;
    double processor;
};

ended wait_for(pid_t pid, clock_type::time_point start, long* peak = nullptr)
{
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = seconds_since(start);
    if (peak != nullptr) {
        *peak = usage.ru_maxrss;
    }
    return {wall, seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime)};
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
    long peak = 0;
    const ended end = wait_for(pid, start, &peak);
    if (memory) {
        std::printf("%ld\n", peak);
    } else {
        std::printf("%.4f %.4f\n", end.wall, end.processor);
    }
    return 0;
}

// Reads what the program writes until `enough` holds of it; false if it ends before.
template <typename Enough> bool read_until(int from, std::string& seen, Enough enough)
{
    char bytes[256];
    while (!enough(seen)) {
        const ssize_t n = read(from, bytes, sizeof bytes);
        if (n <= 0) {
            return false;
        }
        seen.append(bytes, static_cast<std::size_t>(n));
    }
    return true;
}

bool prompt_out(const std::string& seen)
{
    return seen.find('\t') != std::string::npos;
}

// The label and the first digit of the term.
bool term_out(const std::string& seen)
{
    constexpr std::string_view label = "estah  ";
    const std::size_t at = seen.find(label);
    return at != std::string::npos && at + label.size() < seen.size() &&
           std::isdigit(static_cast<unsigned char>(seen[at + label.size()])) != 0;
}

// Wall and processor seconds to the prompt, then of the whole run.
using dialogue_times = std::array<double, 4>;

std::optional<dialogue_times> one_dialogue(bool terminal, const std::string& line, char** program)
{
    int from = -1;
    int to = -1;
    pid_t pid = -1;
    const auto start = clock_type::now();
    if (terminal) {
        int slave = -1;
        if (openpty(&from, &slave, nullptr, nullptr, nullptr) != 0) {
            return std::nullopt;
        }
        to = from;
        pid = spawn(program, slave, slave, slave);
        close(slave);
    } else {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return std::nullopt;
        }
        from = out[0];
        to = in[1];
        pid = spawn(program, in[0], out[1]);
        close(in[0]);
        close(out[1]);
    }
    dialogue_times times{};
    std::string seen;
    const bool prompted = read_until(from, seen, prompt_out);
    times[0] = seconds_since(start);
    times[1] = processor_seconds_of(pid);
    const std::string typed = line + (terminal ? "\r" : "\n");
    (void)!write(to, typed.data(), typed.size());
    bool shown = true;
    if (terminal) {
        shown = read_until(from, seen, term_out);
        (void)!write(to, "x", 1);
    }
    if (to != from) {
        close(to);
    }
    const ended end = wait_for(pid, start);
    close(from);
    times[2] = end.wall;
    times[3] = end.processor;
    if (!prompted || !shown) {
        return std::nullopt;
    }
    return times;
}

int dialogue(const std::string& where, const std::string& line, char** program)
{
    const auto times = one_dialogue(where == "terminal", line, program);
    if (!times) {
        return 1;
    }
    std::printf("%.6f %.6f %.6f %.6f\n", (*times)[0], (*times)[1], (*times)[2], (*times)[3]);
    return 0;
}

double median_of(std::vector<double>& values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Dialogues of two programs in turn, the first one first in every other turn, so that what
// slows the machine for a while falls on both; the median of each figure leaves out the
// dialogues that another process held up.
int pair(const std::string& where, int count, const std::string& line, char* first, char* second)
{
    char* programs[2][2] = {{first, nullptr}, {second, nullptr}};
    std::vector<double> figures[2][4];
    for (int i = 0; i < 2 * count; ++i) {
        const int which = (i % 4 == 1 || i % 4 == 2) ? 1 : 0;
        const auto times = one_dialogue(where == "terminal", line, programs[which]);
        if (!times) {
            return 1;
        }
        for (std::size_t f = 0; f < times->size(); ++f) {
            figures[which][f].push_back((*times)[f]);
        }
    }
    for (std::size_t f = 0; f < 4; ++f) {
        std::printf("%.4f%c", median_of(figures[0][f]) / median_of(figures[1][f]),
                    f < 3 ? ' ' : '\n');
    }
    return 0;
}

int wait_time(unsigned seconds, char** program)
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
    const double before = processor_seconds_of(pid);
    sleep(seconds);
    const double after = processor_seconds_of(pid);
    (void)!write(master, "x", 1);
    waitpid(pid, nullptr, 0);
    std::printf("%.2f\n", (after - before) * 1e3);
    return (t.c_lflag & cooked) != 0;
}

} // namespace

extern "C" void on_sigpipe(int) {}

int main(int argc, char** argv)
{
    // The programs start with every signal at its default action, as from a shell on a
    // terminal, whatever this tool's own start left ignored: a job started with & ignores
    // SIGINT and SIGQUIT, and the program's start-up makes a call more for each.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
            std::signal(signal, SIG_DFL);
        }
    }
    // A program that ends early must show as a failed measurement, not end this one. Caught,
    // not ignored, so that the signal is at its default action again in a program started.
    std::signal(SIGPIPE, on_sigpipe);
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure run|memory|dialogue|pair|wait ...\n");
        return 2;
    }
    const std::string what = argv[1];
    if (what == "run" || what == "memory") {
        return argc < 4 ? 2 : run(argv[2], argv + 3, what == "memory");
    }
    const bool where_known =
        argc > 2 && (std::strcmp(argv[2], "pipe") == 0 || std::strcmp(argv[2], "terminal") == 0);
    if (what == "dialogue") {
        return argc < 5 || !where_known ? 2 : dialogue(argv[2], argv[3], argv + 4);
    }
    if (what == "pair") {
        return argc != 7 || !where_known
                   ? 2
                   : pair(argv[2], std::atoi(argv[3]), argv[4], argv[5], argv[6]);
    }
    if (what == "wait") {
        return argc < 4 ? 2 : wait_time(static_cast<unsigned>(std::atoi(argv[2])), argv + 3);
    }
    return 2;
}
