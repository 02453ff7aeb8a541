// The terminal's settings around the built program's key wait on a pseudo-terminal: every one
// given back as found, the user's input translation kept in the wait, raw ones at start still
// waited on, and those another program sets left as it set them; a terminal left raw set for
// the number line alone.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

#include "tests/cases.h"
#include "tests/e2e/files.h"
#include "tests/e2e/pty.h"

namespace {

using e2e::console_session;
using e2e::tty;

struct settings_case : fib_tests::row {
    const char* name;
    void (*make)(termios&);
};

// Every setting comes back as it was, not only the flags the modes map to; during the wait
// the input translation is the user's, and Enter ends it however it arrives.
class every_setting : public ::testing::TestWithParam<settings_case> {};

TEST_P(every_setting, is_given_back_and_the_wait_keeps_the_users_translation)
{
    console_session t;
    termios start = t.settings();
    GetParam().make(start);
    t.set(start);
    t.start();
    ASSERT_TRUE(t.shows_the_prompt());
    t.type((start.c_iflag & ICRNL) != 0 ? "3\r" : "3\n"); // untranslated, a line ends at LF
    ASSERT_TRUE(t.waiting_for_a_key());
    const termios during = t.settings();
    constexpr tcflag_t translation = ICRNL | INLCR | IGNCR;
    EXPECT_EQ(during.c_iflag & translation, t.settings_at_start().c_iflag & translation);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ECHONL | ISIG), 0U);
    e2e::expect_a_key_ends_it_restored(t, "\r");
}

INSTANTIATE_TEST_SUITE_P(terminal, every_setting,
                         ::testing::Values(settings_case{.name = "usual", .make = [](termios&) {}},
                                           settings_case{.name = "unusual",
                                                         .make =
                                                             [](termios& odd) {
                                                                 odd.c_iflag &= ~ICRNL;
                                                                 odd.c_lflag &= ~IEXTEN;
                                                                 odd.c_lflag |= ECHOPRT | ECHONL;
                                                                 odd.c_cc[VERASE] = 0x08;
                                                                 odd.c_cc[VKILL] = 0x0B;
                                                                 odd.c_cc[VMIN] = 3;
                                                                 odd.c_cc[VTIME] = 7;
                                                             }}),
                         fib_tests::case_name);

// Raw input waits for one byte at least with no timer, whatever the terminal had at start.
class already_raw_at_start : public ::testing::TestWithParam<settings_case> {};

TEST_P(already_raw_at_start, still_waits_for_a_key)
{
    const int in = e2e::temp_file("3\n");
    console_session t;
    termios raw = t.settings();
    GetParam().make(raw);
    raw.c_cc[VMIN] = 0;
    t.set(raw);
    t.start({in, tty, tty});
    ASSERT_TRUE(t.shows_the_term("2"));
    // Its read of the terminal waits for a byte, with no timer.
    ASSERT_TRUE(t.reading_keys());
    const termios in_the_wait = t.settings();
    EXPECT_EQ(in_the_wait.c_cc[VMIN], 1);
    EXPECT_EQ(in_the_wait.c_cc[VTIME], 0);
    ASSERT_TRUE(t.read_all_typed());
    EXPECT_TRUE(e2e::running(t.pid()));
    e2e::expect_a_key_ends_it_restored(t);
    close(in);
}

INSTANTIATE_TEST_SUITE_P(terminal, already_raw_at_start,
                         ::testing::Values(settings_case{.name = "no_timer",
                                                         .make =
                                                             [](termios& raw) {
                                                                 raw.c_lflag &=
                                                                     ~(ICANON | ECHO | ISIG);
                                                             }},
                                           settings_case{.name = "a_timer",
                                                         .make =
                                                             [](termios& raw) {
                                                                 raw.c_lflag &=
                                                                     ~(ICANON | ECHO | ISIG);
                                                                 raw.c_cc[VTIME] = 10;
                                                             }},
                                           // stty raw -echo -iexten min 0
                                           settings_case{.name = "all_raw",
                                                         .make =
                                                             [](termios& raw) {
                                                                 cfmakeraw(&raw);
                                                                 raw.c_lflag &= ~(ECHO | IEXTEN);
                                                             }}),
                         fib_tests::case_name);

struct others_case : fib_tests::row {
    const char* name;
    bool in_the_wait; // or while the term is computed
    bool stopped = false;
};

// Settings that another program gives the terminal while the term is computed (a shell
// after a stop, a pager in the pipeline) are the ones the key wait starts from and leaves;
// set during the wait, they stay as that program set them.
class settings_set_by_another_program : public ::testing::TestWithParam<others_case> {};

TEST_P(settings_set_by_another_program, are_the_ones_left)
{
    const others_case& c = GetParam();
    const int in = e2e::temp_file(c.in_the_wait ? "3\n" : "40\n");
    console_session t;
    t.start({in, tty, tty}, {.as_job = true});
    const pid_t job = e2e::child_of(t.pid());
    ASSERT_TRUE(c.in_the_wait ? t.waiting_for_a_key() : t.computing(job));
    if (c.stopped) {
        e2e::send_signal(job, SIGSTOP);
        ASSERT_TRUE(t.in_state_of(job, 'T'));
    }
    // As a pager sets it for its own reads of keys.
    termios others = t.settings_at_start();
    others.c_lflag &= ~(ICANON | ECHO);
    others.c_cc[VMIN] = 1;
    t.set(others);
    if (c.stopped) {
        e2e::send_signal(job, SIGCONT);
    }
    if (!c.in_the_wait) {
        ASSERT_TRUE(e2e::eventually([&] { return (t.settings().c_lflag & ISIG) == 0; }))
            << "the wait takes the terminal";
        EXPECT_EQ(t.settings().c_iflag, others.c_iflag & ~IXON);
    }
    t.type("k");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    EXPECT_TRUE(e2e::same(t.settings(), others));
    close(in);
}

INSTANTIATE_TEST_SUITE_P(
    terminal, settings_set_by_another_program,
    ::testing::Values(others_case{.name = "while_computing", .in_the_wait = false},
                      others_case{
                          .name = "while_computing_stopped", .in_the_wait = false, .stopped = true},
                      others_case{.name = "in_the_wait", .in_the_wait = true}),
    fib_tests::case_name);

// Another program that changes a single setting in the wait has set the terminal all the
// same: the key leaves it as that one set it.
class one_setting_changed_in_the_wait : public ::testing::TestWithParam<settings_case> {};

TEST_P(one_setting_changed_in_the_wait, is_left_as_changed)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r"));
    termios others = t.settings();
    GetParam().make(others);
    t.set(others);
    t.type("k");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    EXPECT_TRUE(e2e::same(t.settings(), others));
}

INSTANTIATE_TEST_SUITE_P(
    terminal, one_setting_changed_in_the_wait,
    ::testing::Values(
        settings_case{.name = "input_translation", .make = [](termios& s) { s.c_iflag &= ~ICRNL; }},
        settings_case{.name = "output_processing", .make = [](termios& s) { s.c_oflag &= ~OPOST; }},
        settings_case{.name = "speed", .make = [](termios& s) { cfsetspeed(&s, B1200); }}),
    fib_tests::case_name);

// Left raw and dropping Enter, the terminal is set for the number line so that Enter ends it.
TEST(terminal, reads_the_number_line_to_enter_when_left_raw_dropping_enter)
{
    console_session t;
    termios raw = t.settings();
    raw.c_lflag &= ~ICANON;
    raw.c_iflag = (raw.c_iflag & ~ICRNL) | IGNCR;
    t.set(raw);
    t.start();
    ASSERT_TRUE(t.shows_the_prompt());
    ASSERT_TRUE(t.read_all_typed()); // the line read has the terminal
    t.type("10\r");
    ASSERT_TRUE(t.shows_the_term("55"));
    e2e::expect_a_key_ends_it_restored(t);
}

} // namespace
