// The key wait of the built program on a pseudo-terminal: which keys end it, as one key
// however their bytes come, and what it leaves of what was typed in it. Through the console
// layer alone: the codes keys give, whatever the terminal's translation makes of Enter and
// however their bytes come, and the console's input read with its output closed.

#include <gtest/gtest.h>

#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tests/cases.h"
#include "tests/dialogue_texts.h"
#include "tests/e2e/files.h"
#include "tests/e2e/pty.h"

namespace {

using e2e::console_session;

// A text as the terminal shows it, each line feed written out as CR LF.
std::string on_screen(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        shown += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return shown;
}

TEST(terminal, runs_the_dialogue_and_ends_on_one_key)
{
    console_session t;
    t.start();
    ASSERT_TRUE(t.shows(on_screen(fib_tests::prompt)));
    t.type("10\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    ASSERT_TRUE(t.shows(on_screen(fib_tests::label + "55")));
    t.drain();
    EXPECT_EQ(t.screen().substr(t.screen().size() - 2), "55"); // the cursor stays after it
    EXPECT_TRUE(e2e::running(t.pid()));
    e2e::expect_a_key_ends_it_restored(t, "x");
}

struct key_case : fib_tests::row {
    const char* name;
    std::string key;
};

class keys_that_end_the_wait : public ::testing::TestWithParam<key_case> {};

TEST_P(keys_that_end_the_wait, end_it)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r"));
    e2e::expect_a_key_ends_it_restored(t, GetParam().key);
}

// Ctrl+C, Ctrl+S and Ctrl+Q among them: neither signals nor flow control take them.
INSTANTIATE_TEST_SUITE_P(terminal, keys_that_end_the_wait,
                         ::testing::Values(key_case{.name = "ctrl_c", .key = "\x03"},
                                           key_case{.name = "ctrl_s", .key = "\x13"},
                                           key_case{.name = "ctrl_q", .key = "\x11"},
                                           key_case{.name = "arrow", .key = "\x1b[A"},
                                           key_case{.name = "esc", .key = "\x1b"},
                                           key_case{.name = "two_bytes", .key = "\xc3\xa7"},
                                           key_case{.name = "a_lone_latin_1_byte", .key = "\xe1"}),
                         fib_tests::case_name);

// The console layer over the stand-in without the dialogue, run by the tests below with a
// word that says what it does (tests/e2e/stand_in_probe.cpp).
const std::string probe = PROBE_PATH;

constexpr tcflag_t translation = ICRNL | INLCR | IGNCR;

struct codes_case : fib_tests::row {
    const char* name;
    std::string typed;
    std::string codes;           // of the two calls of getch
    tcflag_t translated = ICRNL; // the terminal's input translation, of those in `translation`
};

class keys_with_modifiers : public ::testing::TestWithParam<codes_case> {};

TEST_P(keys_with_modifiers, give_the_key_tables_codes)
{
    const codes_case& c = GetParam();
    console_session t;
    termios settings = t.settings();
    settings.c_iflag = (settings.c_iflag & ~translation) | c.translated;
    t.set(settings);
    const int out = e2e::temp_file();
    t.start({e2e::closed, out, e2e::closed}, {.args = {"keys"}, .program = probe});
    // Typed once the wait reads the terminal raw, so the key's bytes come in one read, and
    // not as keys typed ahead of it, which come apart at an Esc.
    ASSERT_TRUE(t.reading_keys());
    t.type(c.typed);
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    EXPECT_EQ(e2e::contents(out), c.codes);
    close(out);
}

INSTANTIATE_TEST_SUITE_P(
    getch, keys_with_modifiers,
    ::testing::Values(codes_case{.name = "alt_x", .typed = "\x1bx", .codes = "0 45"},
                      codes_case{.name = "shift_tab", .typed = "\x1b[Z", .codes = "0 15"},
                      codes_case{.name = "ctrl_left", .typed = "\x1b[1;5D", .codes = "0 115"}),
    fib_tests::case_name);

// The terminal's input translation stays the user's in the wait: what it makes of Enter is
// Enter, and Ctrl+J is Enter too where both arrive alike.
INSTANTIATE_TEST_SUITE_P(
    enter, keys_with_modifiers,
    ::testing::Values(
        codes_case{.name = "returns_to_line_feeds", .typed = "\rx", .codes = "13 120"},
        codes_case{.name = "ctrl_j_with_returns_to_line_feeds", .typed = "\nx", .codes = "13 120"},
        codes_case{.name = "untranslated", .typed = "\rx", .codes = "13 120", .translated = 0},
        codes_case{
            .name = "ctrl_j_untranslated", .typed = "\nx", .codes = "10 120", .translated = 0},
        codes_case{
            .name = "swapped", .typed = "\rx", .codes = "13 120", .translated = ICRNL | INLCR},
        codes_case{.name = "ctrl_j_swapped",
                   .typed = "\nx",
                   .codes = "10 120",
                   .translated = ICRNL | INLCR},
        codes_case{.name = "ctrl_j_with_line_feeds_to_returns",
                   .typed = "\nx",
                   .codes = "13 120",
                   .translated = INLCR},
        // The terminal drops Enter, for the wait as for any reader.
        codes_case{
            .name = "returns_ignored", .typed = "\rxy", .codes = "120 121", .translated = IGNCR},
        codes_case{.name = "ctrl_j_with_returns_ignored",
                   .typed = "\nx",
                   .codes = "10 120",
                   .translated = IGNCR},
        codes_case{.name = "ctrl_j_with_returns_ignored_and_to_line_feeds",
                   .typed = "\nx",
                   .codes = "10 120",
                   .translated = IGNCR | ICRNL}),
    fib_tests::case_name);

// The two devices share the terminal: closing the output leaves the input working, and the
// settings come back with the last of them.
TEST(console_devices, closing_the_output_leaves_the_input_to_the_end)
{
    console_session t;
    const int out = e2e::temp_file();
    t.start({e2e::closed, out, e2e::closed}, {.args = {"devices"}, .program = probe});
    ASSERT_TRUE(t.waiting_for_a_key());
    e2e::expect_a_key_ends_it_restored(t);
    EXPECT_EQ(e2e::contents(out), "107");
    close(out);
}

TEST(terminal, keys_that_give_nothing_do_not_end_the_wait)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r"));
    // A focus report, a mouse report, keypad 5 without Num Lock, Ctrl+1, an unknown key.
    t.type("\x1b[I\x1b[<0;1;1M\x1b[E\x1b[49;5u\x1b[99~");
    ASSERT_TRUE(t.read_all_typed());
    EXPECT_TRUE(e2e::running(t.pid()));
    e2e::expect_a_key_ends_it_restored(t);
}

// The number and the key typed in one go: raw input keeps what was typed ahead.
TEST(terminal, a_key_typed_with_the_number_ends_the_wait)
{
    console_session t;
    t.start();
    ASSERT_TRUE(t.shows_the_prompt());
    t.type("3\rx");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    EXPECT_TRUE(t.settings_restored());
}

std::string two_thousand_digits()
{
    std::string digits;
    for (int i = 0; i < 2000; ++i) {
        digits += static_cast<char>('0' + i % 10);
    }
    return digits;
}

struct typed_in_the_wait_case : fib_tests::row {
    const char* name;
    std::string key; // that ends the wait
    std::string after;
    std::string left; // for the next reader
};

// Keys typed in one go during the wait: the wait takes its key, as one key when its bytes
// came together, and no more; the rest stays in the terminal for the next reader as typed,
// as the terminal's translation makes it.
class keys_typed_in_the_wait : public ::testing::TestWithParam<typed_in_the_wait_case> {};

TEST_P(keys_typed_in_the_wait, reach_the_next_reader_as_typed)
{
    const typed_in_the_wait_case& c = GetParam();
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r"));
    t.type(c.key + c.after);
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(t.shows_the_term("2"));
    EXPECT_TRUE(t.settings_restored());
    EXPECT_EQ(t.left_for_the_next_reader(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    terminal, keys_typed_in_the_wait,
    ::testing::Values(
        typed_in_the_wait_case{
            .name = "a_letter_then_a_line", .key = "x", .after = "hello\r", .left = "hello\n"},
        typed_in_the_wait_case{
            .name = "enter_then_a_line", .key = "\r", .after = "hello\r", .left = "hello\n"},
        typed_in_the_wait_case{.name = "alt_with_a_letter_then_a_line",
                               .key = "\x1bx",
                               .after = "hello\r",
                               .left = "hello\n"},
        // A character beyond ASCII is one key, whatever its length.
        typed_in_the_wait_case{
            .name = "two_bytes", .key = "\xc3\xa7", .after = "echo ok\r", .left = "echo ok\n"},
        typed_in_the_wait_case{.name = "three_bytes",
                               .key = "\xe2\x82\xac",
                               .after = "echo ok\r",
                               .left = "echo ok\n"},
        typed_in_the_wait_case{.name = "four_bytes",
                               .key = "\xf0\x9d\x84\x9e",
                               .after = "echo ok\r",
                               .left = "echo ok\n"},
        typed_in_the_wait_case{.name = "an_arrow_then_a_line",
                               .key = "\x1b[A",
                               .after = "echo next\r",
                               .left = "echo next\n"},
        // However many bytes follow the key, and with no line end.
        typed_in_the_wait_case{
            .name = "a_letter_then_one_byte", .key = "k", .after = "z", .left = "z"},
        typed_in_the_wait_case{.name = "a_letter_then_seventy_bytes",
                               .key = "k",
                               .after = std::string(70, 'y'),
                               .left = std::string(70, 'y')},
        typed_in_the_wait_case{.name = "a_letter_then_two_thousand_bytes",
                               .key = "k",
                               .after = two_thousand_digits(),
                               .left = two_thousand_digits()}),
    fib_tests::case_name);

struct pieces_case : fib_tests::row {
    const char* name;
    std::vector<std::string> pieces;
};

// Over a slow link a key comes in pieces: the wait takes the whole key, and leaves nothing of
// it to the next reader.
class a_key_in_pieces : public ::testing::TestWithParam<pieces_case> {};

TEST_P(a_key_in_pieces, ends_the_wait_whole)
{
    const std::string late = e2e::late_in_every_try([&](bool& in_time) {
        console_session t;
        ASSERT_TRUE(t.start_and_answer("3\r"));
        in_time = e2e::send_in_pieces(t.pid(), t.master(), GetParam().pieces);
        const e2e::ending end = e2e::wait(t.pid());
        if (in_time) {
            EXPECT_TRUE(end.exited);
            EXPECT_EQ(end.status, 0);
            EXPECT_TRUE(t.settings_restored());
            EXPECT_EQ(t.left_for_the_next_reader(), "");
        }
    });
    if (!late.empty()) {
        GTEST_SKIP() << late;
    }
}

INSTANTIATE_TEST_SUITE_P(
    terminal, a_key_in_pieces,
    ::testing::Values(pieces_case{.name = "arrow", .pieces = {"\x1b", "[", "A"}},
                      pieces_case{.name = "three_bytes", .pieces = {"\xe2", "\x82\xac"}},
                      pieces_case{.name = "four_bytes", .pieces = {"\xf0", "\x9f", "\x98\x80"}}),
    fib_tests::case_name);

struct codes_in_pieces_case : fib_tests::row {
    const char* name;
    std::vector<std::string> pieces; // each sent once the wait has read those before it
    std::string codes;
};

class keys_in_pieces : public ::testing::TestWithParam<codes_in_pieces_case> {};

// Over a slow link a key's bytes may come in more than one read: the wait gives the rest of
// a key that its first bytes begin a moment to come.
TEST_P(keys_in_pieces, are_one_key)
{
    const codes_in_pieces_case& c = GetParam();
    const std::string late = e2e::late_in_every_try([&](bool& in_time) {
        console_session t;
        const int out = e2e::temp_file();
        t.start({e2e::closed, out, e2e::closed}, {.args = {"keys"}, .program = probe});
        ASSERT_TRUE(t.waiting_for_a_key());
        in_time = e2e::send_in_pieces(t.pid(), t.master(), c.pieces);
        EXPECT_EQ(e2e::wait(t.pid()).status, 0);
        const int unread = t.unread();
        const std::string codes = e2e::contents(out);
        close(out);
        if (in_time) {
            EXPECT_EQ(codes, c.codes);
            EXPECT_EQ(unread, 0);
        }
    });
    if (!late.empty()) {
        GTEST_SKIP() << late;
    }
}

INSTANTIATE_TEST_SUITE_P(
    getch, keys_in_pieces,
    ::testing::Values(
        codes_in_pieces_case{.name = "up", .pieces = {"\x1b", "[A"}, .codes = "0 72"},
        codes_in_pieces_case{.name = "alt_x", .pieces = {"\x1b", "x"}, .codes = "0 45"},
        codes_in_pieces_case{.name = "two_bytes", .pieces = {"\xc3", "\xa7x"}, .codes = "231 120"},
        codes_in_pieces_case{
            .name = "three_bytes", .pieces = {"\xe2", "\x82\xacx"}, .codes = "63 120"},
        codes_in_pieces_case{
            .name = "four_bytes", .pieces = {"\xf0\x9f", "\x98\x80x"}, .codes = "63 120"}),
    fib_tests::case_name);

} // namespace
