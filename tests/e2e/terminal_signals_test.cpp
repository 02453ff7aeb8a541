// Signals to the built program in its key wait on a pseudo-terminal: those that end it put
// the terminal back, those ignored at start or by default change nothing, a write to a pipe
// whose reader has gone raises none, and a hang-up of the terminal ends the run, whether its
// reads then fail or give end of file.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tests/cases.h"
#include "tests/dialogue_texts.h"
#include "tests/e2e/files.h"
#include "tests/e2e/pty.h"
#include "tests/e2e/signal_rows.h"

namespace {

using e2e::console_session;
using e2e::signal_case;
using e2e::signal_rows;
using e2e::tty;

class signals_that_end_the_wait : public ::testing::TestWithParam<signal_case> {};

TEST_P(signals_that_end_the_wait, give_the_settings_back)
{
    const int signal = GetParam().signal;
    if (signal == SIGRTMAX && e2e::emulated) {
        GTEST_SKIP() << "qemu-user has no host signal left to carry the last real-time one";
    }
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r"));
    e2e::send_signal(t.pid(), signal);
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.status, signal);
    EXPECT_TRUE(t.settings_restored());
}

// Every signal whose default action ends the process; SIGKILL can't be caught.
INSTANTIATE_TEST_SUITE_P(
    terminal, signals_that_end_the_wait,
    ::testing::ValuesIn(signal_rows({SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,  SIGABRT,
                                     SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2,  SIGPIPE,
                                     SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ,  SIGVTALRM,
                                     SIGPROF, SIGIO,   SIGPWR,    SIGSYS,  SIGRTMIN, SIGRTMAX})),
    fib_tests::case_name);

TEST(terminal, leaves_a_signal_ignored_at_start_ignored)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r", SIGHUP));
    e2e::send_signal(t.pid(), SIGHUP);
    t.type("\x1b[I"); // a report that gives no key: the wait has seen the signal by then
    ASSERT_TRUE(t.read_all_typed());
    EXPECT_TRUE(e2e::running(t.pid()));
    e2e::expect_a_key_ends_it_restored(t);
}

// A signal whose default action is to ignore it changes nothing in the wait: no handler of
// the process puts the terminal back for it.
class signals_ignored_by_default : public ::testing::TestWithParam<signal_case> {};

TEST_P(signals_ignored_by_default, change_nothing_in_the_wait)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r"));
    const termios waiting = t.settings();
    e2e::send_signal(t.pid(), GetParam().signal);
    t.type("\x1b[I"); // a report that gives no key: the wait has seen the signal by then
    ASSERT_TRUE(t.read_all_typed());
    EXPECT_TRUE(e2e::running(t.pid()));
    EXPECT_TRUE(e2e::same(t.settings(), waiting));
    e2e::expect_a_key_ends_it_restored(t);
}

INSTANTIATE_TEST_SUITE_P(terminal, signals_ignored_by_default,
                         ::testing::ValuesIn(signal_rows({SIGCHLD, SIGURG, SIGCONT})),
                         fib_tests::case_name);

// With the handlers that put the terminal back installed, a reader that has gone still fails
// only the write: the key ends the run with status 2, with no death by SIGPIPE.
TEST(terminal, a_pipe_whose_reader_has_gone_fails_the_write_and_raises_no_signal)
{
    e2e::pipe_ends out = e2e::make_pipe();
    e2e::close_fd(out.read);
    console_session t;
    t.start({tty, out.write, tty});
    t.type("3\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    e2e::expect_a_key_ends_it_restored(t, "k", 2);
    e2e::close_fd(out.write);
}

// A window resized during the wait, by the terminal or by a signal alone, changes nothing.
TEST(terminal, a_resize_during_the_wait_changes_nothing)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r"));
    t.resize(50, 132);
    e2e::send_signal(t.pid(), SIGWINCH);
    t.type("\x1b[I"); // a report that gives no key: the wait has seen the resize by then
    ASSERT_TRUE(t.read_all_typed());
    EXPECT_TRUE(e2e::running(t.pid()));
    EXPECT_TRUE(e2e::raw_for_a_key(t.settings()));
    e2e::expect_a_key_ends_it_restored(t);
}

struct hang_up_case : fib_tests::row {
    const char* name;
    bool in_the_wait; // or while the term is computed
};

// A terminal that hangs up ends the run, with SIGHUP ignored too: nothing waits on it.
class a_hang_up : public ::testing::TestWithParam<hang_up_case> {};

TEST_P(a_hang_up, ends_the_run)
{
    const bool in_the_wait = GetParam().in_the_wait;
    const int in = e2e::temp_file(in_the_wait ? "3\n" : "42\n");
    console_session t;
    t.start({in, tty, tty}, {.ignored = SIGHUP});
    ASSERT_TRUE(in_the_wait ? t.waiting_for_a_key() : t.computing());
    t.hang_up();
    EXPECT_TRUE(e2e::wait(t.pid()).exited);
    close(in);
}

INSTANTIATE_TEST_SUITE_P(
    terminal, a_hang_up,
    ::testing::Values(hang_up_case{.name = "while_computing", .in_the_wait = false},
                      hang_up_case{.name = "in_the_wait", .in_the_wait = true}),
    fib_tests::case_name);

// A terminal hung up so that its reads give end of file, as vhangup leaves it, ends the key
// wait, with SIGHUP ignored too. (Closing the master, as a terminal emulator does, makes them
// fail instead.)
TEST(program_on_a_terminal, a_hang_up_that_ends_the_terminals_input_ends_the_key_wait)
{
    console_session t;
    const int in = e2e::temp_file("3\n");
    const int out = e2e::temp_file();
    t.start({in, out, e2e::closed}, {.ignored = SIGHUP});
    ASSERT_TRUE(t.waiting_for_a_key());
    if (ioctl(t.slave(), TIOCVHANGUP) != 0) {
        GTEST_SKIP() << "the terminal can't be hung up from here (TIOCVHANGUP needs "
                        "CAP_SYS_ADMIN, and qemu-user has no such call): "
                     << std::strerror(errno);
    }
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(e2e::contents(out), fib_tests::prompt + fib_tests::label + "2");
    close(in);
    close(out);
}

} // namespace
