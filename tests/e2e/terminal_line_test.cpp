// The number line of the built program on a pseudo-terminal: read as a console reads a line
// whatever the settings at start, which are back once it is read; a long one whole and no
// more, and never a key.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/cases.h"
#include "tests/dialogue_texts.h"
#include "tests/e2e/files.h"
#include "tests/e2e/pty.h"

namespace {

using e2e::console_session;
using e2e::tty;

struct start_case : fib_tests::row {
    std::string name;
    void (*make)(termios&);
    std::size_t length = 2;   // of the line typed, the number "10" at its start
    bool typed_ahead = false; // before the program starts, or at its prompt
};

// stty raw
void make_raw(termios& t)
{
    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                   IXON | IXOFF | IUCLC | IXANY | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ICANON | ISIG | XCASE);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// The settings a program that ran before may leave, each with a short and a long line, typed
// at the prompt or ahead of it.
std::vector<start_case> settings_at_start_rows()
{
    const start_case settings[] = {
        {.name = "canonical", .make = [](termios&) {}},
        {.name = "not_canonical", .make = [](termios& t) { t.c_lflag &= ~ICANON; }},
        {.name = "not_canonical_without_minimum_or_timer",
         .make =
             [](termios& t) {
                 t.c_lflag &= ~ICANON;
                 t.c_cc[VMIN] = 0;
                 t.c_cc[VTIME] = 0;
             }},
        {.name = "not_canonical_nor_translated",
         .make =
             [](termios& t) {
                 t.c_lflag &= ~ICANON;
                 t.c_iflag &= ~ICRNL;
             }},
        {.name = "raw", .make = make_raw},
    };
    std::vector<start_case> rows;
    for (const start_case& s : settings) {
        for (const bool ahead : {false, true}) {
            const std::string typed = ahead ? "_typed_ahead" : "";
            rows.push_back({.name = s.name + typed, .make = s.make, .typed_ahead = ahead});
            rows.push_back({.name = s.name + "_long" + typed,
                            .make = s.make,
                            .length = 600,
                            .typed_ahead = ahead});
        }
    }
    return rows;
}

// The number line is read as a console reads a line, whatever the terminal was left in: with
// the user's own settings where they gather lines, as a line where they don't (a program
// that ran before left the terminal raw). Enter ends it, typed ahead too, when the terminal
// keeps it raw as typed, and the rest of a long line is no key; a read that the terminal's
// timer would end empty waits on for the number.
class the_number_line : public ::testing::TestWithParam<start_case> {};

TEST_P(the_number_line, is_read_as_a_line_whatever_the_settings_at_start)
{
    const start_case& c = GetParam();
    console_session t;
    termios start = t.settings();
    c.make(start);
    t.set(start);
    const std::string line = "10" + std::string(c.length - 2, 'x') + "\r";
    if (c.typed_ahead) {
        t.type(line);
    }
    t.start();
    ASSERT_TRUE(t.shows_the_prompt());
    if (!c.typed_ahead) {
        ASSERT_TRUE(t.read_all_typed());
        t.type(line);
    }
    EXPECT_TRUE(t.shows_the_term("55"));
    ASSERT_TRUE(t.read_all_typed());
    EXPECT_TRUE(e2e::running(t.pid()));
    e2e::expect_a_key_ends_it_restored(t);
    EXPECT_EQ(t.left_for_the_next_reader(), "");
}

INSTANTIATE_TEST_SUITE_P(terminal, the_number_line, ::testing::ValuesIn(settings_at_start_rows()),
                         fib_tests::case_name);

// The line's own settings last as long as its read: while the term is computed, the terminal
// is raw again as found.
TEST(terminal, left_raw_is_raw_again_once_the_number_line_is_read)
{
    console_session t;
    termios raw = t.settings();
    make_raw(raw);
    t.set(raw);
    t.start();
    ASSERT_TRUE(t.shows_the_prompt());
    // Typed once the read has the line's settings: Enter typed raw would end no line.
    ASSERT_TRUE(t.read_all_typed());
    t.type("45\r");
    ASSERT_TRUE(t.computing());
    const termios while_computing = t.settings();
    if (e2e::state_of(t.pid()) != 'R') {
        GTEST_SKIP() << "the term was there before the settings were read";
    }
    EXPECT_TRUE(e2e::same(while_computing, raw));
    e2e::send_signal(t.pid(), SIGTERM);
    EXPECT_EQ(e2e::wait(t.pid()).status, SIGTERM);
    EXPECT_TRUE(t.settings_restored());
}

TEST(terminal, takes_the_number_from_a_file_and_the_key_from_the_console)
{
    const int in = e2e::temp_file("10\n");
    console_session t;
    t.start({in, tty, tty});
    ASSERT_TRUE(t.waiting_for_a_key());
    ASSERT_TRUE(t.shows_the_term("55"));
    e2e::expect_a_key_ends_it_restored(t, "\r");
    close(in);
}

struct non_blocking_case : fib_tests::row {
    const char* name;
    bool from_a_pipe; // or from the terminal
};

// An inherited non-blocking descriptor is waited on, as the home platform's calls block,
// and keeps its flags.
class a_non_blocking_standard_input : public ::testing::TestWithParam<non_blocking_case> {};

TEST_P(a_non_blocking_standard_input, is_waited_on)
{
    const bool from_a_pipe = GetParam().from_a_pipe;
    console_session t;
    e2e::pipe_ends in = e2e::make_pipe();
    const int reader = from_a_pipe ? in.read : t.slave();
    ASSERT_EQ(fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK), 0);
    t.start({from_a_pipe ? in.read : tty, tty, tty});
    ASSERT_TRUE(t.shows_the_prompt());
    ASSERT_TRUE(t.in_state('S'));
    if (from_a_pipe) {
        ASSERT_EQ(write(in.write, "10\n", 3), 3);
    } else {
        t.type("10\r");
    }
    ASSERT_TRUE(t.shows_the_term("55"));
    ASSERT_TRUE(t.waiting_for_a_key());
    e2e::expect_a_key_ends_it_restored(t);
    EXPECT_NE(fcntl(reader, F_GETFL) & O_NONBLOCK, 0);
    e2e::close_fd(in.read);
    e2e::close_fd(in.write);
}

INSTANTIATE_TEST_SUITE_P(terminal, a_non_blocking_standard_input,
                         ::testing::Values(non_blocking_case{.name = "pipe", .from_a_pipe = true},
                                           non_blocking_case{.name = "terminal",
                                                             .from_a_pipe = false}),
                         fib_tests::case_name);

struct typed_line_case : fib_tests::row {
    const char* name;
    void (*make)(termios&) = nullptr; // the settings at start, the terminal's own if none
    std::string typed;
    std::string shown;
    int status = 0;
    bool ends_the_wait = false; // with a key typed after the line
    std::string left;
};

// The number line, with a key and Enter typed after it: those are the key wait's.
typed_line_case key_typed_after(const char* name, const std::string& line,
                                void (*make)(termios&) = nullptr)
{
    return {.name = name,
            .make = make,
            .typed = line + "k\r",
            .shown = e2e::shown_term("55"),
            .ends_the_wait = true,
            .left = "\n"};
}

// As many bytes as one read takes, with the one that ends them.
std::string one_read_ended_by(char end)
{
    return "10" + std::string(509, 'x') + end;
}

// What is typed at the prompt, as the line reader takes it: a line as long as one read or
// longer handed over a read's worth at a time, and never beyond its end, whichever of its
// ends the terminal has; the end of input where the terminal says so.
class the_line_reader : public ::testing::TestWithParam<typed_line_case> {};

TEST_P(the_line_reader, takes_the_typed_line_and_no_more)
{
    const typed_line_case& c = GetParam();
    console_session t;
    if (c.make != nullptr) {
        termios start = t.settings();
        c.make(start);
        t.set(start);
    }
    t.start();
    ASSERT_TRUE(t.shows_the_prompt());
    t.type(c.typed);
    EXPECT_TRUE(t.shows(c.shown));
    if (!c.ends_the_wait) {
        ASSERT_TRUE(t.read_all_typed());
        EXPECT_TRUE(e2e::running(t.pid()));
        t.type("k");
    }
    EXPECT_EQ(e2e::wait(t.pid()).status, c.status);
    EXPECT_EQ(t.left_for_the_next_reader(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    terminal, the_line_reader,
    ::testing::Values(
        typed_line_case{.name = "blanks_before_the_number",
                        .typed = std::string(1100, ' ') + "10\r",
                        .shown = e2e::shown_term("55")},
        key_typed_after("a_key_and_enter_after_a_short_line", "10\r"),
        key_typed_after("a_key_and_enter_after_a_long_line", "10" + std::string(1200, 'x') + "\r"),
        key_typed_after("a_key_and_enter_after_a_line_of_one_read", one_read_ended_by('\r')),
        key_typed_after("a_key_and_enter_after_one_read_ended_by_eol", one_read_ended_by(';'),
                        [](termios& s) { s.c_cc[VEOL] = ';'; }),
        key_typed_after("a_key_and_enter_after_one_read_ended_by_eol2", one_read_ended_by(';'),
                        [](termios& s) { s.c_cc[VEOL2] = ';'; }),
        // A line end that is disabled is the byte 0 here; typed, that byte ends nothing.
        typed_line_case{.name = "a_nul_as_the_last_byte_of_one_read",
                        .make =
                            [](termios& s) {
                                s.c_cc[VEOL] = _POSIX_VDISABLE;
                                s.c_cc[VEOL2] = _POSIX_VDISABLE;
                            },
                        .typed = one_read_ended_by('\0') + "yyy\r",
                        .shown = e2e::shown_term("55")},
        // The blank ends the number: the line's one read is all it takes.
        key_typed_after("a_key_and_enter_after_ctrl_d_ends_a_line", "10 \x04"),
        typed_line_case{.name = "ctrl_d_ending_a_line_of_one_read",
                        .typed = "7" + std::string(511, ' ') + "\x04",
                        .shown = e2e::shown_term("13")},
        typed_line_case{.name = "a_long_line_after_a_long_blank_one",
                        .typed = std::string(2999, ' ') + "\r10" + std::string(2997, 'x') + "\r",
                        .shown = e2e::shown_term("55")},
        typed_line_case{.name = "ctrl_d_at_the_prompt",
                        .typed = "\x04",
                        .shown = e2e::shown(fib_tests::out_of_range),
                        .status = 1}),
    fib_tests::case_name);

// Each read of a line begins with the user's settings: after an empty line the number is
// echoed, and Enter ends it.
TEST(terminal, a_line_after_an_empty_one_is_read_as_the_first)
{
    console_session t;
    t.start();
    ASSERT_TRUE(t.shows_the_prompt());
    const termios for_the_line = t.settings();
    const long long before = e2e::bytes_read_by(t.pid());
    t.type("\r");
    ASSERT_TRUE(e2e::eventually([&] { return e2e::bytes_read_by(t.pid()) > before; }));
    ASSERT_TRUE(e2e::eventually([&] { return e2e::same(t.settings(), for_the_line); }));
    t.forget();
    t.type("3");
    EXPECT_TRUE(t.shows("3"));
    t.type("\r");
    EXPECT_TRUE(t.shows_the_term("2"));
    ASSERT_TRUE(t.waiting_for_a_key());
    e2e::expect_a_key_ends_it_restored(t);
}

struct length_case : fib_tests::row {
    std::string name;
    std::size_t length;
};

std::vector<length_case> length_rows(const std::vector<std::size_t>& lengths)
{
    std::vector<length_case> rows;
    for (const std::size_t length : lengths) {
        rows.push_back({.name = std::to_string(length) + "_bytes", .length = length});
    }
    return rows;
}

// A number line longer than one read: the rest belongs to the line, not to the key wait, and
// nothing of it is left for the shell.
class the_rest_of_a_long_number_line : public ::testing::TestWithParam<length_case> {};

TEST_P(the_rest_of_a_long_number_line, is_no_key)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer("10" + std::string(GetParam().length - 3, 'x') + "\r"));
    ASSERT_TRUE(t.read_all_typed());
    EXPECT_TRUE(e2e::running(t.pid()));
    e2e::expect_a_key_ends_it_restored(t);
    EXPECT_TRUE(t.shows_the_term("55"));
    EXPECT_EQ(t.left_for_the_next_reader(), "");
}

INSTANTIATE_TEST_SUITE_P(terminal, the_rest_of_a_long_number_line,
                         ::testing::ValuesIn(length_rows({511, 512, 513, 1200})),
                         fib_tests::case_name);

} // namespace
