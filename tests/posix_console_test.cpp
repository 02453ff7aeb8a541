// The stand-in's console input as a caller of its calls sees it, in the test's own process:
// the console mode, the handles of the console input, reads of it and beside it, the key
// wait's bytes as they come, and what a call does when the terminal refuses settings or a
// signal comes as they change. Each case runs in a child (a death test) that has a
// pseudo-terminal of its own as its controlling terminal, the console's.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/handle.h"
#include "platform/winapi.h"
#include "tests/cases.h"
#include "tests/e2e/proc_stat.h"
#include "tests/library_calls.h"

namespace {

constexpr DWORD line_input_alone = ENABLE_LINE_INPUT;
constexpr DWORD as_usual = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

// In the child: a new session whose controlling terminal is a new pseudo-terminal, with the
// local flags `cleared` off; gives its master. Ends the child with 2 when any call fails, so
// that a failed set-up never passes for the case.
int on_a_terminal_of_its_own(tcflag_t cleared)
{
    int master = -1;
    int slave = -1;
    termios t{};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || setsid() < 0 ||
        ioctl(slave, TIOCSCTTY, 0) != 0 || tcgetattr(slave, &t) != 0) {
        std::perror("set-up");
        _exit(2);
    }
    t.c_lflag &= ~cleared;
    if (tcsetattr(slave, TCSANOW, &t) != 0) {
        std::perror("tcsetattr");
        _exit(2);
    }
    close(slave);
    return master;
}

HANDLE console_input()
{
    const HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        std::perror("CreateFileA");
        _exit(2);
    }
    return in;
}

// Ends the child with 1, telling why, unless `holds`.
void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "%s\n", what);
        _exit(1);
    }
}

// Ends the child: 0 when `mode` is `expected`, else 1, telling what it was.
[[noreturn]] void exit_with_mode(HANDLE in, DWORD expected)
{
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode)) {
        std::fputs("GetConsoleMode failed\n", stderr);
        _exit(1);
    }
    if (mode != expected) {
        std::fprintf(stderr, "mode %lu, not %lu\n", static_cast<unsigned long>(mode),
                     static_cast<unsigned long>(expected));
        _exit(1);
    }
    _exit(0);
}

struct mode_case : fib_tests::row {
    const char* name;
    tcflag_t cleared; // local flags off at start
    DWORD mode;
};

// The mode at start follows the terminal: signals from Ctrl+C and echo as it has them, and
// line input always.
class the_console_mode : public ::testing::TestWithParam<mode_case> {};

TEST_P(the_console_mode, at_start_follows_the_terminal)
{
    const mode_case& c = GetParam();
    EXPECT_EXIT(
        {
            on_a_terminal_of_its_own(c.cleared);
            exit_with_mode(console_input(), c.mode);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    console_mode, the_console_mode,
    ::testing::Values(
        mode_case{.name = "as_usual", .cleared = 0, .mode = as_usual},
        mode_case{.name = "raw", .cleared = ICANON, .mode = as_usual},
        mode_case{.name = "no_signals_nor_echo", .cleared = ISIG | ECHO, .mode = line_input_alone}),
    fib_tests::case_name);

TEST(console_mode, is_nobodys_without_a_console)
{
    DWORD mode = 0;
    EXPECT_FALSE(GetConsoleMode(INVALID_HANDLE_VALUE, &mode));
    EXPECT_FALSE(SetConsoleMode(INVALID_HANDLE_VALUE, 0));
}

// A terminal hung up can't be set: the call fails, and the mode stays as it was.
TEST(console_mode, fails_to_change_on_a_hung_up_terminal_and_stays)
{
    EXPECT_EXIT(
        {
            // The session's leader gets SIGHUP as the terminal hangs up.
            signal(SIGHUP, SIG_IGN);
            const int master = on_a_terminal_of_its_own(0);
            const HANDLE in = console_input();
            close(master);
            check(!SetConsoleMode(in, 0), "SetConsoleMode did not fail");
            exit_with_mode(in, as_usual);
        },
        ::testing::ExitedWithCode(0), "");
}

struct refusal_case : fib_tests::row {
    const char* name;
    DWORD before;  // set while the terminal still takes settings
    DWORD refused; // asks for settings the terminal refuses
};

// A terminal that can be read but not set: the call fails, and the mode stays as it was.
class a_terminal_refusing_settings : public ::testing::TestWithParam<refusal_case> {};

TEST_P(a_terminal_refusing_settings, fails_the_change_and_keeps_the_mode)
{
    const refusal_case& c = GetParam();
    EXPECT_EXIT(
        {
            on_a_terminal_of_its_own(0);
            const HANDLE in = console_input();
            check(SetConsoleMode(in, c.before), "SetConsoleMode failed before the refusal");
            library_calls::refuse_settings = true;
            check(!SetConsoleMode(in, c.refused), "SetConsoleMode did not fail");
            exit_with_mode(in, c.before);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(console_mode, a_terminal_refusing_settings,
                         ::testing::Values(refusal_case{.name = "for_the_key_wait",
                                                        .before = as_usual,
                                                        .refused = ENABLE_PROCESSED_INPUT},
                                           refusal_case{.name = "back_from_the_key_wait",
                                                        .before = ENABLE_PROCESSED_INPUT,
                                                        .refused = as_usual}),
                         fib_tests::case_name);

// A terminal left raw that refuses line input can't give a line that Enter ends: the read
// fails rather than waiting for an end no key can give.
TEST(console_input, fails_a_line_read_on_a_terminal_that_refuses_line_input)
{
    EXPECT_EXIT(
        {
            on_a_terminal_of_its_own(ICANON);
            const HANDLE in = console_input();
            library_calls::refuse_settings = true;
            // Its read waits for no key: a fault that reads all the same never ends but here.
            alarm(60);
            char line[16];
            DWORD got = 0;
            check(!ReadFile(in, line, sizeof line, &got, nullptr), "ReadFile did not fail");
            check(got == 0, "ReadFile gave bytes");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

struct signal_case : fib_tests::row {
    const char* name;
    tcflag_t cleared; // local flags off at start
    void (*change)(HANDLE console_input, int master);
};

// A signal that ends the process as the terminal is changed waits until the change is done,
// so that the settings found go back before the end.
class a_signal_as_the_terminal_changes : public ::testing::TestWithParam<signal_case> {};

TEST_P(a_signal_as_the_terminal_changes, finds_them_put_back)
{
    const signal_case& c = GetParam();
    EXPECT_EXIT(
        {
            const int master = on_a_terminal_of_its_own(c.cleared);
            termios found{};
            if (tcgetattr(master, &found) != 0) {
                std::perror("tcgetattr");
                _exit(2);
            }
            const pid_t changer = fork();
            if (changer < 0) {
                std::perror("fork");
                _exit(2);
            }
            if (changer == 0) {
                const HANDLE in = console_input();
                library_calls::signal_once_set = SIGTERM;
                c.change(in, master);
                _exit(1);
            }
            int status = 0;
            check(waitpid(changer, &status, 0) == changer && WIFSIGNALED(status) &&
                      WTERMSIG(status) == SIGTERM,
                  "the signal did not end the process");
            termios after{};
            check(tcgetattr(master, &after) == 0 && after.c_lflag == found.c_lflag,
                  "the settings found were not put back");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    console_mode, a_signal_as_the_terminal_changes,
    ::testing::Values(
        signal_case{.name = "for_the_key_wait",
                    .cleared = 0,
                    .change = [](HANDLE in, int) { SetConsoleMode(in, ENABLE_PROCESSED_INPUT); }},
        signal_case{.name = "for_a_line_read",
                    .cleared = ICANON,
                    .change =
                        [](HANDLE in, int) {
                            // So that a read the signal does not end comes back; nothing is
                            // typed ahead, which a terminal left raw would hand over as typed.
                            library_calls::reads_before_a_failure = 0;
                            char line[8];
                            DWORD got = 0;
                            ReadFile(in, line, sizeof line, &got, nullptr);
                        }}),
    fib_tests::case_name);

// However many handles it has, there is one console input, and one mode.
TEST(console_input, has_one_mode_for_all_its_handles)
{
    EXPECT_EXIT(
        {
            on_a_terminal_of_its_own(0);
            check(SetConsoleMode(console_input(), line_input_alone), "SetConsoleMode failed");
            exit_with_mode(console_input(), line_input_alone);
        },
        ::testing::ExitedWithCode(0), "");
}

// Once its last handle is closed, the console input opens anew, on whatever descriptor the
// terminal gets then.
TEST(console_input, opens_again_on_another_descriptor)
{
    EXPECT_EXIT(
        {
            on_a_terminal_of_its_own(0);
            check(CloseHandle(console_input()), "CloseHandle failed");
            // Another file takes the descriptor that the console input had.
            if (open("/dev/null", O_RDONLY) < 0) {
                std::perror("/dev/null");
                _exit(2);
            }
            exit_with_mode(console_input(), as_usual);
        },
        ::testing::ExitedWithCode(0), "");
}

// Types `line` on the terminal of `master` once this process sleeps in a read of it, from a
// process of its own; gives its pid, which ends with 0 once it has typed, and with 2 when this
// process waits for it before any read.
pid_t type_once_read(int master, const std::string& line)
{
    const pid_t reader = getpid();
    const pid_t typist = fork();
    if (typist < 0) {
        std::perror("fork");
        _exit(2);
    }
    if (typist == 0) {
        for (std::string where; (where = e2e::sleeping_in(reader)) != e2e::reading_a_terminal;) {
            if (where == e2e::waiting_for_a_child || getppid() != reader) {
                _exit(2);
            }
            const timespec pause = {0, 1'000'000};
            nanosleep(&pause, nullptr);
        }
        _exit(write(master, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 2);
    }
    return typist;
}

// What a read of the console input `in` takes of `keys`, typed once it reads.
std::string line_typed_once_read(HANDLE in, int master, const std::string& keys)
{
    const pid_t typist = type_once_read(master, keys);
    char line[64];
    DWORD got = 0;
    check(ReadFile(in, line, sizeof line, &got, nullptr), "ReadFile failed");
    int status = 0;
    check(waitpid(typist, &status, 0) == typist && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "the line could not be typed");
    return std::string(line, got);
}

// A read of the console input is a line read, which Enter ends and the terminal edits, even
// where a program before left the terminal raw; after it the terminal is as found.
TEST(console_input, reads_a_line_as_the_terminal_edits_it)
{
    EXPECT_EXIT(
        {
            const int master = on_a_terminal_of_its_own(ICANON);
            const HANDLE in = console_input();
            check(line_typed_once_read(in, master,
                                       "1x\x7f"
                                       "2\r") == "12\n",
                  "the line was not the one edited");
            termios after{};
            check(tcgetattr(master, &after) == 0 && (after.c_lflag & ICANON) == 0,
                  "the terminal was not left raw");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// In the child: standard input is the console's terminal, with `line` typed on it, through
// `master`; gives its handle.
HANDLE standard_input_on_the_terminal(int master, const std::string& line)
{
    const int terminal = open("/dev/tty", O_RDWR);
    if (terminal < 0 || dup2(terminal, STDIN_FILENO) < 0 ||
        write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::perror("set-up");
        _exit(2);
    }
    return stand_in::handle_of(STDIN_FILENO);
}

// With standard input the console's terminal, a read of a pipe takes what it asks of the pipe
// and no more.
TEST(console_input, leaves_a_read_of_a_pipe_as_it_is)
{
    EXPECT_EXIT(
        {
            standard_input_on_the_terminal(on_a_terminal_of_its_own(0), "");
            int ends[2];
            if (pipe(ends) != 0 || write(ends[1], "abcdefgh", 8) != 8 || close(ends[1]) != 0) {
                std::perror("set-up");
                _exit(2);
            }
            console_input();
            char bytes[8];
            DWORD got = 0;
            check(ReadFile(stand_in::handle_of(ends[0]), bytes, 4, &got, nullptr) && got == 4,
                  "ReadFile did not read four bytes");
            check(read(ends[0], bytes + 4, 4) == 4, "the rest was not left in the pipe");
            check(std::string(bytes, 8) == "abcdefgh", "the bytes were not the pipe's");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A line longer than a read: when the read of its rest fails, the rest stays in the terminal
// for the next read.
TEST(console_input, keeps_the_rest_of_a_line_whose_read_fails)
{
    EXPECT_EXIT(
        {
            const HANDLE in =
                standard_input_on_the_terminal(on_a_terminal_of_its_own(0), "abcdefgh\n");
            console_input();
            char bytes[16];
            DWORD got = 0;
            library_calls::reads_before_a_failure = 1;
            check(ReadFile(in, bytes, 4, &got, nullptr) && got == 4,
                  "ReadFile did not read four bytes");
            if (library_calls::reads_before_a_failure >= 0) {
                std::fputs("the rest of the line was never read\n", stderr);
                _exit(2);
            }
            DWORD rest = 0;
            check(ReadFile(in, bytes + 4, 12, &rest, nullptr), "ReadFile of the rest failed");
            check(std::string(bytes, got + rest) == "abcdefgh\n", "the line was not kept whole");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Types `keys` on the terminal of `master`.
void type(int master, const std::string& keys)
{
    if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        std::perror("typing");
        _exit(2);
    }
}

// How many typed bytes the terminal of `fd` holds that nothing has read yet.
int held_by(int fd)
{
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) != 0) {
        std::perror("FIONREAD");
        _exit(2);
    }
    return count;
}

// Waits until `holds`, looking every millisecond; after half a minute, ends the child with 2,
// telling what never came.
template <class Holds> void until(Holds holds, const char* what)
{
    for (int looks = 0; !holds(); ++looks) {
        if (looks == 30'000) {
            std::fprintf(stderr, "%s never came\n", what);
            _exit(2);
        }
        const timespec pause = {0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
}

// Waits until the terminal of `fd` holds `count` typed bytes: what is typed reaches it a
// moment later.
void until_the_terminal_holds(int fd, int count)
{
    until([&] { return held_by(fd) == count; }, "the typed bytes");
}

// A line that fills a read to its last byte, ended by Ctrl+D with nothing after it: the read
// gives it at once, and waits for no other line.
TEST(console_input, gives_a_line_that_fills_the_read_and_ends_at_ctrl_d_at_once)
{
    EXPECT_EXIT(
        {
            const std::string line = "7" + std::string(511, ' ');
            const int master = on_a_terminal_of_its_own(0);
            const HANDLE in = standard_input_on_the_terminal(master, line + "\x04");
            console_input();
            until_the_terminal_holds(STDIN_FILENO, static_cast<int>(line.size()));
            const pid_t typist = type_once_read(master, "8\r");
            char bytes[512];
            DWORD got = 0;
            check(ReadFile(in, bytes, sizeof bytes, &got, nullptr), "ReadFile failed");
            int status = 0;
            check(waitpid(typist, &status, 0) == typist && WIFEXITED(status), "the typist failed");
            check(WEXITSTATUS(status) == 2, "the read waited for another line");
            check(std::string(bytes, got) == line, "the line was not the one typed");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The key that ends one wait for a key.
KEY_EVENT_RECORD key_read(HANDLE in)
{
    INPUT_RECORD event{};
    DWORD got = 0;
    check(ReadConsoleInputA(in, &event, 1, &got) && got == 1, "ReadConsoleInputA failed");
    return event.Event.KeyEvent;
}

bool is_alt_x(const KEY_EVENT_RECORD& key)
{
    return key.uChar.AsciiChar == 'x' && (key.dwControlKeyState & LEFT_ALT_PRESSED) != 0;
}

// After an Esc that nothing follows yet, the rest of the key gets a tenth of a second to come.
TEST(key_wait, gives_the_rest_of_a_key_a_tenth_of_a_second)
{
    EXPECT_EXIT(
        {
            const int master = on_a_terminal_of_its_own(0);
            const HANDLE in = console_input();
            check(SetConsoleMode(in, 0), "SetConsoleMode failed");
            type(master, "\x1b");
            until_the_terminal_holds(stand_in::fd_of(in), 1);
            check(key_read(in).wVirtualKeyCode == 0x1B, "the key was not Esc");
            if (library_calls::milliseconds_run_out < 100) {
                std::fprintf(stderr, "the rest got %d ms\n", library_calls::milliseconds_run_out);
                _exit(1);
            }
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// What the hook below types x on, once the wait waits for more with nothing in the terminal.
int master_for_x = -1;
int console_for_x = -1;

void x_comes_as_the_wait_waits(int)
{
    if (held_by(console_for_x) == 0) {
        type(master_for_x, "x");
        until_the_terminal_holds(console_for_x, 1);
    }
}

// Keys typed ahead of the wait that another reader took meanwhile, as a shell does while the
// process is stopped, are gone from the terminal: an Esc typed after them waits for its rest
// as any other.
TEST(key_wait, gives_the_rest_of_a_key_its_time_once_another_reader_took_those_typed_ahead)
{
    EXPECT_EXIT(
        {
            master_for_x = on_a_terminal_of_its_own(ICANON);
            const HANDLE in = console_input();
            console_for_x = stand_in::fd_of(in);
            type(master_for_x, "ab");
            until_the_terminal_holds(console_for_x, 2);
            check(SetConsoleMode(in, 0), "SetConsoleMode failed");
            const int other_reader = open("/dev/tty", O_RDONLY | O_NOCTTY);
            char taken[2];
            if (other_reader < 0 || read(other_reader, taken, 2) != 2) {
                std::perror("the other reader");
                _exit(2);
            }
            type(master_for_x, "\x1b");
            until_the_terminal_holds(console_for_x, 1);
            library_calls::before_a_timed_poll = x_comes_as_the_wait_waits;
            check(is_alt_x(key_read(in)), "the key was not Alt+x");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The key wait begun on a terminal that gathers no lines, with an Esc typed ahead of it.
HANDLE a_wait_with_an_esc_typed_ahead(int master)
{
    const HANDLE in = console_input();
    type(master, "\x1b");
    until_the_terminal_holds(stand_in::fd_of(in), 1);
    check(SetConsoleMode(in, 0), "SetConsoleMode failed");
    return in;
}

// The last byte typed ahead of the wait, an Esc, and the rest of its key come to the wait
// before it has read the Esc: one key.
TEST(key_wait, takes_a_key_begun_ahead_of_it_and_ended_in_it_whole)
{
    EXPECT_EXIT(
        {
            const int master = on_a_terminal_of_its_own(ICANON);
            const HANDLE in = a_wait_with_an_esc_typed_ahead(master);
            type(master, "x");
            until_the_terminal_holds(stand_in::fd_of(in), 2);
            check(is_alt_x(key_read(in)), "the key was not Alt+x");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A terminal that gathers no lines, with a key typed ahead, is set raw for the wait all the
// same: Ctrl+C is a key then, and nothing is echoed.
TEST(key_wait, sets_a_terminal_that_gathers_no_lines_raw_with_a_key_typed_ahead)
{
    EXPECT_EXIT(
        {
            const int master = on_a_terminal_of_its_own(ICANON);
            a_wait_with_an_esc_typed_ahead(master);
            termios t{};
            check(tcgetattr(master, &t) == 0 && (t.c_lflag & (ISIG | ECHO)) == 0,
                  "signals or echo still on");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A read of the console input in the key wait's mode is a line read all the same; once the
// mode has line input again, the terminal is as found.
TEST(console_input, leaves_the_terminal_as_found_after_a_line_read_in_the_key_waits_mode)
{
    EXPECT_EXIT(
        {
            const int master = on_a_terminal_of_its_own(0);
            termios found{};
            check(tcgetattr(master, &found) == 0, "tcgetattr failed");
            const HANDLE in = console_input();
            check(SetConsoleMode(in, 0), "SetConsoleMode failed");
            check(line_typed_once_read(in, master, "7\r") == "7\n",
                  "the line was not the one typed");
            check(SetConsoleMode(in, as_usual), "SetConsoleMode failed");
            termios after{};
            check(tcgetattr(master, &after) == 0 && same_settings(after, found),
                  "the terminal was not left as found");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The next change of `job`, a child, that waitpid with `options` tells: its end, or with
// WUNTRACED a stop too. Ends this process with 2 when none comes.
int next_status(pid_t job, int options, const char* what)
{
    int status = 0;
    pid_t seen = 0;
    until([&] { return (seen = waitpid(job, &status, options | WNOHANG)) != 0; }, what);
    if (seen != job) {
        std::perror("waitpid");
        _exit(2);
    }
    return status;
}

void until_stopped(pid_t job)
{
    if (!WIFSTOPPED(next_status(job, WUNTRACED, "the job's stop"))) {
        std::fputs("the job ended instead of stopping\n", stderr);
        _exit(2);
    }
}

// This process as a shell, the key wait as its job: stopped by SIGSTOP, the job leaves the
// terminal raw; the shell takes it with settings of its own, and continues the job in the
// background, where its read stops it. Given the job's settings and the terminal again, the
// job still puts back at its end the settings it found, not what the shell set meanwhile.
TEST(key_wait, puts_back_what_it_found_after_a_shell_held_the_terminal_in_a_stop)
{
    EXPECT_EXIT(
        {
            const int master = on_a_terminal_of_its_own(0);
            const int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
            termios found{};
            check(terminal >= 0 && tcgetattr(terminal, &found) == 0, "tcgetattr failed");
            // A shell sets the terminal from the background too.
            signal(SIGTTOU, SIG_IGN);
            const pid_t job = fork();
            if (job < 0) {
                std::perror("fork");
                _exit(2);
            }
            if (job == 0) {
                signal(SIGTTOU, SIG_DFL);
                setpgid(0, 0);
                until([&] { return tcgetpgrp(terminal) == getpgrp(); }, "the foreground");
                const HANDLE in = console_input();
                check(SetConsoleMode(in, 0), "SetConsoleMode failed");
                key_read(in);
                check(SetConsoleMode(in, as_usual), "SetConsoleMode failed");
                _exit(0);
            }
            setpgid(job, job);
            check(tcsetpgrp(terminal, job) == 0, "tcsetpgrp failed");
            termios for_the_job{};
            until(
                [&] {
                    return tcgetattr(terminal, &for_the_job) == 0 &&
                           (for_the_job.c_lflag & ICANON) == 0;
                },
                "the key wait's settings");
            kill(job, SIGSTOP);
            until_stopped(job);
            check(tcsetpgrp(terminal, getpgrp()) == 0 && tcsetattr(terminal, TCSANOW, &found) == 0,
                  "the shell could not take the terminal");
            kill(job, SIGCONT);
            until_stopped(job);
            check(tcsetattr(terminal, TCSANOW, &for_the_job) == 0 && tcsetpgrp(terminal, job) == 0,
                  "the shell could not give the terminal back");
            kill(job, SIGCONT);
            type(master, "k");
            const int status = next_status(job, 0, "the job's end");
            check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the job failed");
            termios after{};
            check(tcgetattr(terminal, &after) == 0 && same_settings(after, found),
                  "the terminal was not left as found");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Waits until the terminal of `master` has echoed `text`: the keys typed before it have
// reached the terminal by then.
void until_echoed(int master, const std::string& text)
{
    std::string echoed;
    char chunk[256];
    while (echoed.find(text) == std::string::npos) {
        pollfd p{master, POLLIN, 0};
        const ssize_t n = poll(&p, 1, 30'000) == 1 ? read(master, chunk, sizeof chunk) : -1;
        if (n <= 0) {
            std::fprintf(stderr, "echoed \"%s\" only\n", echoed.c_str());
            _exit(2);
        }
        echoed.append(chunk, static_cast<std::size_t>(n));
    }
}

// One Enter typed ahead, then a line begun: the Enter ends the wait, and the line begun stays
// the terminal's to edit, for the next read.
TEST(key_wait, leaves_a_line_begun_after_an_enter_typed_ahead_to_be_edited)
{
    EXPECT_EXIT(
        {
            const int master = on_a_terminal_of_its_own(0);
            const HANDLE in = console_input();
            type(master, "\recho");
            until_echoed(master, "echo");
            check(SetConsoleMode(in, 0), "SetConsoleMode failed");
            check(key_read(in).wVirtualKeyCode == 0x0D, "the key was not Enter");
            check(SetConsoleMode(in, as_usual), "SetConsoleMode failed");
            type(master, "\x7f\r");
            char line[16];
            DWORD got = 0;
            check(ReadFile(in, line, sizeof line, &got, nullptr), "ReadFile failed");
            check(std::string(line, got) == "ech\n", "the line was not edited");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
