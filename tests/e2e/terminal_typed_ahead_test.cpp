// While the built program computes its term on a pseudo-terminal: the terminal is as the user
// left it, keys typed then are the terminal's as for any program, and the first key among
// them ends the key wait.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/cases.h"
#include "tests/dialogue_texts.h"
#include "tests/e2e/files.h"
#include "tests/e2e/pty.h"

namespace {

using e2e::closed;
using e2e::console_session;
using e2e::tty;

TEST(terminal, ctrl_c_while_the_term_is_computed_ends_the_program_at_once)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer_without_waiting("45\r"));
    ASSERT_TRUE(e2e::eventually([&] { return e2e::state_of(t.pid()) == 'R'; }));
    t.type("\x03");
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.status, SIGINT);
    t.drain();
    EXPECT_EQ(t.screen().find(e2e::shown(fib_tests::label)), std::string::npos);
    EXPECT_TRUE(t.settings_restored());
}

// While the term is computed the terminal is as the user left it: no handler is in, and keys
// typed then are echoed; they stay for the next reader when a signal ends the program.
TEST(terminal, while_the_term_is_computed)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer_without_waiting("45\r"));
    ASSERT_TRUE(t.computing());
    EXPECT_TRUE(e2e::same(t.settings(), t.settings_at_start()));
    if (!e2e::emulated) {
        EXPECT_EQ(e2e::caught_signals_of(t.pid()), 0U);
    }
    t.type("echo typed");
    ASSERT_TRUE(t.shows("echo typed"));
    e2e::send_signal(t.pid(), SIGTERM);
    EXPECT_EQ(e2e::wait(t.pid()).status, SIGTERM);
    EXPECT_TRUE(t.settings_restored());
    EXPECT_EQ(t.left_for_the_next_reader(), "echo typed");
}

const std::string term_40 = "102334155";

// Whatever the terminal echoes of keys typed while the term is computed comes before the
// term: else the machine was too slow to type them in time, which says nothing of the program.
bool typed_during_the_computation(console_session& t, const std::string& echo)
{
    if (!t.shows(echo)) {
        return false;
    }
    const std::size_t at = t.screen().find(echo);
    const std::size_t term = t.screen().find(e2e::shown(fib_tests::label));
    return term == std::string::npos || at < term;
}
// Keys typed while the term is computed, as the terminal gathers them for any program.
struct typed_ahead_case : fib_tests::row {
    const char* name;
    std::string typed;                   // while the term is computed
    std::string echo;                    // of the typed keys, as the terminal shows them
    std::vector<std::string> next_reads; // of the next reader, read by read
    bool number_from_a_file = false;
};

// Keys typed while the term is computed are echoed and edited by the terminal as for any
// program; the first key among them ends the wait at once, and the rest reach the next
// reader as the terminal made them: edits applied, each line its own, and only a character's
// bytes taken together. An Esc before other keys is Esc alone, as is the start of a
// terminal's sequence: the rest of its bytes stays.
class keys_typed_during_the_computation : public ::testing::TestWithParam<typed_ahead_case> {};

TEST_P(keys_typed_during_the_computation, end_the_wait_and_leave_the_rest_as_typed)
{
    const typed_ahead_case& c = GetParam();
    int in = c.number_from_a_file ? e2e::temp_file("40\n") : closed;
    console_session t;
    t.start({c.number_from_a_file ? in : tty, tty, tty});
    ASSERT_TRUE(t.shows_the_prompt());
    if (!c.number_from_a_file) {
        t.type("40\r");
    }
    ASSERT_TRUE(t.computing());
    EXPECT_TRUE(e2e::same(t.settings(), t.settings_at_start())) << "changed while computing";
    t.type(c.typed);
    if (!typed_during_the_computation(t, c.echo)) {
        GTEST_SKIP() << "the term was there before the keys: typed too late";
    }
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(t.shows_the_term(term_40));
    EXPECT_TRUE(t.settings_restored());
    EXPECT_EQ(t.reads_of_the_next_reader(), c.next_reads);
    e2e::close_fd(in);
}

INSTANTIATE_TEST_SUITE_P(
    terminal, keys_typed_during_the_computation,
    ::testing::Values(
        typed_ahead_case{{}, "a_letter", "z", "z", {}},
        typed_ahead_case{{}, "a_letter_with_the_number_from_a_file", "z", "z", {}, true},
        typed_ahead_case{{}, "enter", "\r", "\r\n", {}},
        typed_ahead_case{
            {}, "enter_then_a_command", "\recho hello\r", "\r\necho hello\r\n", {"echo hello\n"}},
        // The line begun after the Enter is still being edited: no read takes it yet.
        typed_ahead_case{{}, "enter_then_a_command_not_ended", "\recho", "\r\necho", {}},
        typed_ahead_case{{},
                         "esc_then_a_command",
                         "\x1b"
                         "echo hello\r",
                         "^[echo hello\r\n",
                         {"echo hello\n"}},
        typed_ahead_case{{},
                         "esc_then_a_command_not_ended",
                         "\x1b"
                         "echo",
                         "^[echo",
                         {"echo"}},
        typed_ahead_case{{}, "alt_with_a_letter", "\x1bx", "^[x", {"x"}},
        typed_ahead_case{{},
                         "alt_with_a_letter_then_a_command",
                         "\x1bx"
                         "echo hello\r",
                         "^[xecho hello\r\n",
                         {"xecho hello\n"}},
        typed_ahead_case{{},
                         "an_arrow_then_a_command",
                         "\x1b[Aecho hello\r",
                         "^[[Aecho hello\r\n",
                         {"[Aecho hello\n"}},
        typed_ahead_case{{},
                         "backspace_edits",
                         "xab\x7f"
                         "d\r",
                         "xab\b \bd\r\n",
                         {"ad\n"}},
        typed_ahead_case{{},
                         "ctrl_u_kills_the_line",
                         "ab\x15"
                         "cd\r",
                         "ab\b \b\b \bcd\r\n",
                         {"d\n"}},
        typed_ahead_case{{}, "two_lines", "a\rb\r", "a\r\nb\r\n", {"\n", "b\n"}},
        typed_ahead_case{{},
                         "three_bytes",
                         "\xe2\x82\xac"
                         "echo ok\r",
                         "\xe2\x82\xac"
                         "echo ok\r\n",
                         {"echo ok\n"}},
        typed_ahead_case{{},
                         "four_bytes_not_ended",
                         "\xf0\x9f\x98\x80"
                         "ok",
                         "\xf0\x9f\x98\x80"
                         "ok",
                         {"ok"}}),
    fib_tests::case_name);

// What a person who wants a key types while the term is computed may also be a key the
// terminal acts on; it is the terminal's then, as for any program, and ends no wait: an edit
// (each after a letter that it takes back, which the screen shows), flow control.
class keys_the_terminal_takes_during_the_computation
    : public ::testing::TestWithParam<typed_ahead_case> {};

TEST_P(keys_the_terminal_takes_during_the_computation, end_no_wait)
{
    const typed_ahead_case& c = GetParam();
    console_session t;
    ASSERT_TRUE(t.start_and_answer_without_waiting("40\r"));
    ASSERT_TRUE(t.computing());
    t.type(c.typed);
    if (!typed_during_the_computation(t, c.echo)) {
        GTEST_SKIP() << "the term was there before the keys: typed too late";
    }
    ASSERT_TRUE(t.waiting_for_a_key());
    ASSERT_TRUE(t.read_all_typed());
    EXPECT_TRUE(e2e::running(t.pid()));
    e2e::expect_a_key_ends_it_restored(t);
    EXPECT_EQ(t.left_for_the_next_reader(), "");
}

INSTANTIATE_TEST_SUITE_P(terminal, keys_the_terminal_takes_during_the_computation,
                         ::testing::Values(typed_ahead_case{{}, "backspace", "x\x7f", "x\b \b"},
                                           typed_ahead_case{{}, "ctrl_u", "xy\x15", "xy\b \b\b \b"},
                                           typed_ahead_case{{}, "ctrl_w", "xy\x17", "xy\b \b\b \b"},
                                           typed_ahead_case{
                                               {}, "ctrl_s_and_ctrl_q", "\x13x\x7f\x11", "x\b \b"}),
                         fib_tests::case_name);
} // namespace
