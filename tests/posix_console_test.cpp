// The stand-in's console mode calls as the console layer makes them, in the test's own
// process: each case runs in a child (a death test) that has a pseudo-terminal of its own as
// its controlling terminal, the console's.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/winapi.h"
#include "tests/cases.h"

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
            if (SetConsoleMode(in, 0)) {
                std::fputs("SetConsoleMode did not fail\n", stderr);
                _exit(1);
            }
            exit_with_mode(in, as_usual);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
