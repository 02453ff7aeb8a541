// The built program on a pseudo-terminal run as a job with no shell: stopped and continued in
// its key wait, and started in the background, where the key wait stops it; stopped and
// continued while a read or a write of a pipe waits, which goes on.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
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
using fib_tests::label;
using fib_tests::prompt;

// Starts the program as a job, with `ignored` ignored, and answers its prompt; gives the job
// once its key wait has the terminal.
pid_t job_in_the_wait(console_session& t, int ignored = 0)
{
    t.start({tty, tty, tty}, {.ignored = ignored, .as_job = true});
    if (!t.shows_the_prompt()) {
        throw std::runtime_error("no prompt");
    }
    t.type("3\r");
    if (!t.waiting_for_a_key()) {
        throw std::runtime_error("no key wait");
    }
    return e2e::child_of(t.pid());
}

struct ending_case : fib_tests::row {
    const char* name;
    int signal;      // that ends it, or 0 for a key
    int ignored = 0; // at start
};

// Stopped and continued as a job, twice: the settings at start while it is stopped, and every
// signal but SIGCONT to its default action then; raw again once it goes on, SIGCONT ignored
// at start too; then ended by a signal or a key.
class a_stop_during_the_wait : public ::testing::TestWithParam<ending_case> {};

TEST_P(a_stop_during_the_wait, gives_the_settings_back_until_it_continues)
{
    const int signal = GetParam().signal;
    console_session t;
    const pid_t job = job_in_the_wait(t, GetParam().ignored);
    for (int stop = 1; stop <= 2; ++stop) {
        e2e::send_signal(job, SIGTSTP);
        ASSERT_TRUE(t.in_state_of(job, 'T')) << "stop " << stop;
        EXPECT_TRUE(t.settings_restored()) << "stop " << stop;
        if (!e2e::emulated) {
            EXPECT_EQ(e2e::caught_signals_of(job), std::uint64_t{1} << (SIGCONT - 1))
                << "stop " << stop << ": only SIGCONT is caught";
        }
        e2e::send_signal(job, SIGCONT);
        ASSERT_TRUE(t.waiting_for_a_key()) << "stop " << stop;
    }
    if (signal == 0) {
        t.type("a");
    } else {
        e2e::send_signal(job, signal);
    }
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_EQ(end.exited, signal == 0);
    EXPECT_EQ(end.status, signal);
    EXPECT_TRUE(t.settings_restored());
}

INSTANTIATE_TEST_SUITE_P(terminal, a_stop_during_the_wait,
                         ::testing::Values(ending_case{.name = "by_a_key", .signal = 0},
                                           ending_case{.name = "by_sigterm", .signal = SIGTERM},
                                           ending_case{.name = "by_a_key_with_sigcont_ignored",
                                                       .signal = 0,
                                                       .ignored = SIGCONT}),
                         fib_tests::case_name);

struct sigcont_case : fib_tests::row {
    const char* name;
    int ignored; // at start
};

// SIGSTOP can't be caught, so the terminal stays as the process set it; a shell that gets
// the terminal back sets it for itself, and gives it back so with fg. Continued, the process
// looks at the terminal and takes it again for the wait, from the settings it finds, with
// SIGCONT ignored at start too.
class continued_after_sigstop_in_the_wait : public ::testing::TestWithParam<sigcont_case> {};

TEST_P(continued_after_sigstop_in_the_wait, takes_the_terminal_again)
{
    console_session t;
    const pid_t job = job_in_the_wait(t, GetParam().ignored);
    const termios set = t.settings();
    e2e::send_signal(job, SIGSTOP);
    ASSERT_TRUE(t.in_state_of(job, 'T'));
    EXPECT_TRUE(e2e::same(t.settings(), set));
    t.set(t.settings_at_start());
    e2e::send_signal(job, SIGCONT);
    EXPECT_TRUE(e2e::eventually([&] { return e2e::same(t.settings(), set); }));
    e2e::expect_a_key_ends_it_restored(t, "x");
    t.drain();
    EXPECT_EQ(t.screen().find("x"), std::string::npos) << "echoed";
}

INSTANTIATE_TEST_SUITE_P(terminal, continued_after_sigstop_in_the_wait,
                         ::testing::Values(sigcont_case{.name = "as_usual", .ignored = 0},
                                           sigcont_case{.name = "with_sigcont_ignored",
                                                        .ignored = SIGCONT}),
                         fib_tests::case_name);

// Left raw, the terminal is set for the number line while it is read. Stopped and continued
// then, the read takes it again from the settings it finds, and Enter still ends the line.
TEST(terminal, a_stop_in_the_line_read_of_a_raw_terminal_takes_it_again)
{
    const auto reads_lines = [](const termios& s) { return (s.c_lflag & ICANON) != 0; };
    console_session t;
    termios raw = t.settings();
    raw.c_lflag &= ~ICANON;
    t.set(raw);
    t.start({tty, tty, tty}, {.as_job = true});
    ASSERT_TRUE(t.shows_the_prompt());
    ASSERT_TRUE(e2e::eventually([&] { return reads_lines(t.settings()); }));
    const pid_t job = e2e::child_of(t.pid());
    e2e::send_signal(job, SIGTSTP);
    ASSERT_TRUE(t.in_state_of(job, 'T'));
    EXPECT_TRUE(t.settings_restored());
    e2e::send_signal(job, SIGCONT);
    ASSERT_TRUE(e2e::eventually([&] { return reads_lines(t.settings()); }));
    t.type("10\r");
    ASSERT_TRUE(t.shows_the_term("55"));
    e2e::expect_a_key_ends_it_restored(t);
}

// The number from a file: the handlers are in before the first write to the pipe, and a
// stop in the wait takes them out and puts them back. The write after it still only fails,
// with status 2 and no death by SIGPIPE.
TEST(terminal, a_pipe_whose_reader_goes_after_a_stop_fails_the_write_and_raises_no_signal)
{
    const int in = e2e::temp_file("3\n");
    e2e::pipe_ends out = e2e::make_pipe();
    console_session t;
    t.start({in, out.write, tty}, {.as_job = true});
    ASSERT_TRUE(t.waiting_for_a_key());
    const pid_t job = e2e::child_of(t.pid());
    e2e::send_signal(job, SIGTSTP);
    ASSERT_TRUE(t.in_state_of(job, 'T'));
    e2e::send_signal(job, SIGCONT);
    ASSERT_TRUE(t.waiting_for_a_key());
    e2e::close_fd(out.read);
    e2e::expect_a_key_ends_it_restored(t, "k", 2);
    e2e::close_fd(out.write);
    close(in);
}

// Started in the background, the job stops at its first change of the terminal, for the key
// wait. An ending signal sent then ends it as soon as it is continued (a shell's kill
// continues a stopped job), rather than waiting behind the change that stopped it; the
// terminal is as it was.
class a_job_stopped_in_the_background : public ::testing::TestWithParam<signal_case> {};

TEST_P(a_job_stopped_in_the_background, ends_at_once_by_a_signal)
{
    const int signal = GetParam().signal;
    const int in = e2e::temp_file("3\n");
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    console_session t;
    t.start({in, null, null}, {.as_job = true, .in_background = true});
    const pid_t job = e2e::child_of(t.pid());
    ASSERT_TRUE(t.in_state_of(job, 'T'));
    EXPECT_TRUE(t.settings_restored());
    EXPECT_EQ(lseek(in, 0, SEEK_CUR), 2); // the number read: stopped at the wait
    e2e::send_signal(job, signal);
    e2e::send_signal(job, SIGCONT);
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.status, signal);
    EXPECT_TRUE(t.settings_restored());
    close(in);
    close(null);
}

INSTANTIATE_TEST_SUITE_P(terminal, a_job_stopped_in_the_background,
                         ::testing::ValuesIn(signal_rows({SIGTERM, SIGINT, SIGHUP})),
                         fib_tests::case_name);

struct number_case : fib_tests::row {
    const char* name;
    bool from_a_pipe; // or from a file
};

// Started in the background with the number from a pipe or a file, as with
// "echo 42 | fib > out &": nothing in reading the number or writing the prompt needs the
// terminal, so the job computes the term, and stops only when its key wait needs the keyboard.
class a_job_started_in_the_background : public ::testing::TestWithParam<number_case> {};

TEST_P(a_job_started_in_the_background, computes_and_stops_at_the_key_wait)
{
    const bool from_a_pipe = GetParam().from_a_pipe;
    e2e::pipe_ends pipe = e2e::make_pipe();
    const int in = from_a_pipe ? pipe.read : e2e::temp_file("42\n");
    if (from_a_pipe) {
        ASSERT_EQ(write(pipe.write, "42\n", 3), 3);
        e2e::close_fd(pipe.write);
    }
    const int out = e2e::temp_file();
    console_session t;
    t.start({in, out, out}, {.as_job = true, .in_background = true});
    const pid_t job = e2e::child_of(t.pid());
    ASSERT_TRUE(t.in_state_of(job, 'T'));
    EXPECT_EQ(e2e::contents(out), fib_tests::prompt);
    // The term 42 takes most of a second; the start alone, a few milliseconds.
    EXPECT_GE(e2e::ticks_of(job), 20);
    EXPECT_TRUE(t.settings_restored());
    e2e::send_signal(job, SIGTERM);
    e2e::send_signal(job, SIGCONT);
    EXPECT_EQ(e2e::wait(t.pid()).status, SIGTERM);
    EXPECT_TRUE(t.settings_restored());
    e2e::close_fd(pipe.read);
    close(out);
    if (!from_a_pipe) {
        close(in);
    }
}

INSTANTIATE_TEST_SUITE_P(terminal, a_job_started_in_the_background,
                         ::testing::Values(number_case{.name = "pipe", .from_a_pipe = true},
                                           number_case{.name = "file", .from_a_pipe = false}),
                         fib_tests::case_name);

// The job that `t` runs, started as a job: the terminal's foreground group.
pid_t job_of(const console_session& t)
{
    const pid_t group = tcgetpgrp(t.master());
    if (group <= 0) {
        throw std::runtime_error(std::string("tcgetpgrp: ") + std::strerror(errno));
    }
    return group;
}

// Stops the job as Ctrl+Z does, and continues it as fg does.
void stop_and_continue(const console_session& t)
{
    const pid_t stopped = job_of(t);
    e2e::send_signal(stopped, SIGTSTP);
    ASSERT_TRUE(e2e::eventually([&] { return e2e::state_of(stopped) == 'T'; }));
    e2e::send_signal(stopped, SIGCONT);
}

// Stopped and continued while it waits for the number on a pipe, the program goes on waiting
// for it: the interrupted read is no end of input.
TEST(program_on_a_terminal, a_stop_while_reading_a_pipe_leaves_the_read_to_go_on)
{
    console_session t;
    e2e::pipe_ends in = e2e::make_pipe();
    const int out = e2e::temp_file();
    t.start({in.read, out, e2e::closed}, {.as_job = true});
    e2e::close_fd(in.read);
    ASSERT_TRUE(
        t.until([&] { return e2e::contents(out) == prompt && e2e::state_of(job_of(t)) == 'S'; },
                "the prompt in the file, and the job waiting"))
        << "the file: " << e2e::escaped(e2e::contents(out));
    stop_and_continue(t);
    ASSERT_EQ(write(in.write, "10\n", 3), 3);
    e2e::close_fd(in.write);
    ASSERT_TRUE(t.waiting_for_a_key());
    t.type("k");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    EXPECT_EQ(e2e::contents(out), prompt + label + "55");
    close(out);
}

// Stopped and continued while a write waits for room on a full pipe, the program goes on
// waiting for room: the interrupted write is no failure. The write of the term at exit comes
// after the key wait, whose change of the terminal put the handlers of the stop in.
TEST(program_on_a_terminal, a_stop_while_writing_to_a_full_pipe_leaves_the_write_to_go_on)
{
    console_session t;
    const int in = e2e::temp_file("10\n");
    e2e::pipe_ends out = e2e::make_pipe();
    t.start({in, out.write, e2e::closed}, {.as_job = true});
    ASSERT_TRUE(t.waiting_for_a_key());
    const std::string filler = e2e::fill(out.write);
    e2e::close_fd(out.write);
    t.type("k");
    ASSERT_TRUE(e2e::eventually(
        [&] { return (t.settings().c_lflag & ICANON) != 0 && e2e::state_of(job_of(t)) == 'S'; }));
    stop_and_continue(t);
    std::string seen(prompt.size() + filler.size(), '\0');
    ASSERT_EQ(read(out.read, seen.data(), seen.size()), static_cast<ssize_t>(seen.size()));
    seen += e2e::read_to_end(out.read);
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    // The filler told by its size: whole, it would make a failure's message 64 KiB wide.
    const std::string filled = "<" + std::to_string(filler.size()) + " bytes of filler>";
    if (const std::size_t at = seen.find(filler); at != std::string::npos) {
        seen.replace(at, filler.size(), filled);
    }
    EXPECT_EQ(seen, prompt + filled + label + "55");
    e2e::close_fd(out.read);
    close(in);
}

} // namespace
