// What the POSIX stand-in makes of the bytes a terminal sends.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "platform/posix/keys.h"
#include "tests/cases.h"

namespace stand_in {

bool operator==(const key_event& a, const key_event& b)
{
    return a.vk == b.vk && a.state == b.state && a.ch == b.ch;
}

void PrintTo(const key_event& k, std::ostream* os)
{
    *os << "{vk " << std::hex << k.vk << ", state " << k.state << ", ch " << int{k.ch} << "}";
}

} // namespace stand_in

namespace {

using stand_in::key_event;

namespace vk = stand_in::vk;
using stand_in::modifier::alt;
using stand_in::modifier::ctrl;
using stand_in::modifier::shift;
using vk::beyond_ascii;

struct decoded_bytes {
    std::vector<key_event> keys;
    bool need_more = false; // the bytes ended inside a key
};

decoded_bytes decode_all(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    decoded_bytes out;
    for (std::size_t at = 0; at < text.size();) {
        const stand_in::decoded d = stand_in::decode_key(bytes + at, text.size() - at);
        if (d.used == 0) {
            out.need_more = true;
            break;
        }
        if (d.is_key) {
            out.keys.push_back(d.key);
        }
        at += d.used;
    }
    return out;
}

struct bytes_case : fib_tests::row {
    const char* name;
    std::string bytes;
    std::vector<key_event> keys;
    bool need_more = false;
};

class terminal_bytes : public ::testing::TestWithParam<bytes_case> {};

TEST_P(terminal_bytes, become_key_events)
{
    const bytes_case& c = GetParam();
    const decoded_bytes d = decode_all(c.bytes);
    EXPECT_EQ(d.keys, c.keys);
    EXPECT_EQ(d.need_more, c.need_more);
}

INSTANTIATE_TEST_SUITE_P(
    printable, terminal_bytes,
    ::testing::Values(
        bytes_case{.name = "letter", .bytes = "a", .keys = {{vk::letter('A'), 0, 'a'}}},
        bytes_case{
            .name = "upper_case_letter", .bytes = "Z", .keys = {{vk::letter('Z'), shift, 'Z'}}},
        bytes_case{.name = "digit", .bytes = "7", .keys = {{vk::digit(7), 0, '7'}}},
        bytes_case{.name = "shifted_digit",
                   .bytes = "!(",
                   .keys = {{vk::digit(1), shift, '!'}, {vk::digit(9), shift, '('}}},
        bytes_case{.name = "space", .bytes = " ", .keys = {{vk::space, 0, ' '}}},
        bytes_case{
            .name = "punctuation",
            .bytes = ";`'",
            .keys = {{vk::semicolon, 0, ';'}, {vk::backquote, 0, '`'}, {vk::quote, 0, '\''}}},
        bytes_case{.name = "shifted_punctuation",
                   .bytes = ":~\"|",
                   .keys = {{vk::semicolon, shift, ':'},
                            {vk::backquote, shift, '~'},
                            {vk::quote, shift, '"'},
                            {vk::backslash, shift, '|'}}}),
    fib_tests::case_name);

INSTANTIATE_TEST_SUITE_P(
    control, terminal_bytes,
    ::testing::Values(
        bytes_case{.name = "ctrl_c", .bytes = "\x03", .keys = {{vk::letter('C'), ctrl, 0x03}}},
        bytes_case{.name = "ctrl_a_and_ctrl_z",
                   .bytes = "\x01\x1a",
                   .keys = {{vk::letter('A'), ctrl, 0x01}, {vk::letter('Z'), ctrl, 0x1A}}},
        bytes_case{.name = "ctrl_h", .bytes = "\x08", .keys = {{vk::letter('H'), ctrl, 0x08}}},
        bytes_case{.name = "tab", .bytes = "\t", .keys = {{vk::tab, 0, 0x09}}},
        bytes_case{.name = "ctrl_enter", .bytes = "\n", .keys = {{vk::enter, ctrl, 0x0A}}},
        bytes_case{.name = "enter", .bytes = "\r", .keys = {{vk::enter, 0, 0x0D}}},
        bytes_case{
            .name = "ctrl_space", .bytes = std::string(1, '\0'), .keys = {{vk::space, ctrl, 0}}},
        bytes_case{
            .name = "ctrl_backslash", .bytes = "\x1c", .keys = {{vk::backslash, ctrl, 0x1C}}},
        bytes_case{
            .name = "ctrl_bracket", .bytes = "\x1d", .keys = {{vk::right_bracket, ctrl, 0x1D}}},
        bytes_case{.name = "ctrl_6", .bytes = "\x1e", .keys = {{vk::digit(6), ctrl, 0x1E}}},
        bytes_case{.name = "ctrl_minus", .bytes = "\x1f", .keys = {{vk::minus, ctrl, 0x1F}}},
        bytes_case{.name = "backspace", .bytes = "\x7f", .keys = {{vk::backspace, 0, 0x7F}}}),
    fib_tests::case_name);

INSTANTIATE_TEST_SUITE_P(
    escape, terminal_bytes,
    ::testing::Values(
        bytes_case{
            .name = "esc_ending_the_bytes", .bytes = "\x1b", .keys = {{vk::escape, 0, 0x1B}}},
        bytes_case{.name = "alt_esc", .bytes = "\x1b\x1b", .keys = {{vk::escape, alt, 0x1B}}},
        bytes_case{.name = "alt_letter",
                   .bytes = "\x1b"
                            "a",
                   .keys = {{vk::letter('A'), alt, 'a'}}},
        bytes_case{.name = "alt_bracket_ending_the_bytes",
                   .bytes = "\x1b[",
                   .keys = {{vk::left_bracket, alt, '['}}},
        bytes_case{.name = "up", .bytes = "\x1b[A", .keys = {{vk::up, 0, 0}}},
        bytes_case{.name = "up_in_application_mode", .bytes = "\x1bOA", .keys = {{vk::up, 0, 0}}},
        bytes_case{.name = "alt_up_in_application_mode",
                   .bytes = "\x1b\x1bOAx",
                   .keys = {{vk::up, alt, 0}, {vk::letter('X'), 0, 'x'}}},
        bytes_case{.name = "arrows",
                   .bytes = "\x1b[B\x1b[C\x1b[D",
                   .keys = {{vk::down, 0, 0}, {vk::right, 0, 0}, {vk::left, 0, 0}}},
        bytes_case{.name = "home_and_end",
                   .bytes = "\x1b[H\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
                   .keys = {{vk::home, 0, 0},
                            {vk::end, 0, 0},
                            {vk::home, 0, 0},
                            {vk::end, 0, 0},
                            {vk::home, 0, 0},
                            {vk::end, 0, 0}}},
        bytes_case{.name = "tilde_keys",
                   .bytes = "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
                   .keys = {{vk::insert, 0, 0},
                            {vk::del, 0, 0},
                            {vk::page_up, 0, 0},
                            {vk::page_down, 0, 0}}},
        bytes_case{.name = "function_keys",
                   .bytes = "\x1bOP\x1bOS\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
                   .keys = {{vk::f(1), 0, 0},
                            {vk::f(4), 0, 0},
                            {vk::f(5), 0, 0},
                            {vk::f(6), 0, 0},
                            {vk::f(10), 0, 0},
                            {vk::f(11), 0, 0},
                            {vk::f(12), 0, 0}}},
        bytes_case{.name = "rxvt_function_keys",
                   .bytes = "\x1b[11~\x1b[14~",
                   .keys = {{vk::f(1), 0, 0}, {vk::f(4), 0, 0}}},
        bytes_case{.name = "linux_console_function_keys",
                   .bytes = "\x1b[[A\x1b[[E",
                   .keys = {{vk::f(1), 0, 0}, {vk::f(5), 0, 0}}},
        bytes_case{
            .name = "modified_arrows",
            .bytes = "\x1b[1;5A\x1b[1;2D\x1b[1;8C",
            .keys = {{vk::up, ctrl, 0}, {vk::left, shift, 0}, {vk::right, shift | alt | ctrl, 0}}},
        bytes_case{.name = "modified_tilde_key", .bytes = "\x1b[3;3~", .keys = {{vk::del, alt, 0}}},
        bytes_case{
            .name = "modified_function_key", .bytes = "\x1b[20;5~", .keys = {{vk::f(9), ctrl, 0}}},
        bytes_case{.name = "modified_shift_tab",
                   .bytes = "\x1b[1;3Z",
                   .keys = {{vk::tab, shift | alt, 0}}},
        bytes_case{.name = "shift_f1", .bytes = "\x1b[1;2P", .keys = {{vk::f(1), shift, 0}}},
        bytes_case{.name = "meta_dropped", .bytes = "\x1b[1;9A", .keys = {{vk::up, 0, 0}}},
        bytes_case{.name = "shift_tab", .bytes = "\x1b[Z", .keys = {{vk::tab, shift, 0}}},
        bytes_case{.name = "keypad_5_without_num_lock",
                   .bytes = "\x1b[E\x1bOE",
                   .keys = {{vk::clear, 0, 0}, {vk::clear, 0, 0}}},
        bytes_case{.name = "alt_up", .bytes = "\x1b\x1b[A", .keys = {{vk::up, alt, 0}}}),
    fib_tests::case_name);

INSTANTIATE_TEST_SUITE_P(
    no_key, terminal_bytes,
    ::testing::Values(
        bytes_case{.name = "x10_mouse", .bytes = "\x1b[M !!x", .keys = {{vk::letter('X'), 0, 'x'}}},
        bytes_case{.name = "sgr_mouse", .bytes = "\x1b[<0;10;20M\x1b[<0;10;20m"},
        bytes_case{.name = "focus", .bytes = "\x1b[I\x1b[O"},
        bytes_case{.name = "paste_markers",
                   .bytes = "\x1b[200~ab\x1b[201~",
                   .keys = {{vk::letter('A'), 0, 'a'}, {vk::letter('B'), 0, 'b'}}},
        bytes_case{.name = "modify_other_keys", .bytes = "\x1b[27;5;13~"},
        bytes_case{.name = "kitty_key", .bytes = "\x1b[97;5u"},
        bytes_case{.name = "unknown_tilde", .bytes = "\x1b[99~"},
        bytes_case{.name = "unknown_ss3", .bytes = "\x1bOx"},
        bytes_case{.name = "sequence_broken_off",
                   .bytes = "\x1b[1\x03",
                   .keys = {{vk::letter('C'), ctrl, 0x03}}},
        bytes_case{.name = "huge_parameters",
                   .bytes = "\x1b[1;33333333333333A\x1b[99999999999~",
                   .keys = {{vk::up, shift | alt | ctrl, 0}}},
        bytes_case{.name = "many_parameters", .bytes = "\x1b[1;;;;;;;5A"},
        bytes_case{.name = "cursor_position_report", .bytes = "\x1b[24;80R"},
        bytes_case{.name = "private_parameters", .bytes = "\x1b[?3~"},
        bytes_case{.name = "intermediate_byte", .bytes = "\x1b[3 ~"},
        bytes_case{.name = "lowest_final_byte", .bytes = "\x1b[2@"}),
    fib_tests::case_name);

INSTANTIATE_TEST_SUITE_P(
    beyond_ascii, terminal_bytes,
    ::testing::Values(
        bytes_case{.name = "latin_1", .bytes = "\xc3\xa7", .keys = {{beyond_ascii, 0, 0xE7}}},
        bytes_case{
            .name = "no_break_space", .bytes = "\xc2\xa0", .keys = {{beyond_ascii, 0, 0xA0}}},
        bytes_case{.name = "c1_control", .bytes = "\xc2\x85", .keys = {{beyond_ascii, 0, '?'}}},
        bytes_case{
            .name = "last_c1_control", .bytes = "\xc2\x9f", .keys = {{beyond_ascii, 0, '?'}}},
        bytes_case{.name = "last_latin_1", .bytes = "\xc3\xbf", .keys = {{beyond_ascii, 0, 0xFF}}},
        bytes_case{
            .name = "first_past_latin_1", .bytes = "\xc4\x80", .keys = {{beyond_ascii, 0, '?'}}},
        bytes_case{
            .name = "last_of_two_bytes", .bytes = "\xdf\xbf", .keys = {{beyond_ascii, 0, '?'}}},
        bytes_case{.name = "inverted_question_mark",
                   .bytes = "\xc2\xbf",
                   .keys = {{beyond_ascii, 0, 0xBF}}},
        bytes_case{
            .name = "first_of_two_bytes", .bytes = "\xc2\x80", .keys = {{beyond_ascii, 0, '?'}}},
        bytes_case{.name = "first_of_three_bytes",
                   .bytes = "\xe0\xa0\x80",
                   .keys = {{beyond_ascii, 0, '?'}}},
        bytes_case{.name = "last_before_the_surrogates",
                   .bytes = "\xed\x9f\xbf",
                   .keys = {{beyond_ascii, 0, '?'}}},
        bytes_case{.name = "first_of_four_bytes",
                   .bytes = "\xf0\x90\x80\x80",
                   .keys = {{beyond_ascii, 0, '?'}}},
        bytes_case{.name = "last_code_point",
                   .bytes = "\xf4\x8f\xbf\xbf",
                   .keys = {{beyond_ascii, 0, '?'}}},
        bytes_case{.name = "ends_of_the_other_three_byte_leads",
                   .bytes = "\xe0\xbf\xbf\xe1\x80\x80\xec\xbf\xbf\xef\xbf\xbd",
                   .keys = {{beyond_ascii, 0, '?'},
                            {beyond_ascii, 0, '?'},
                            {beyond_ascii, 0, '?'},
                            {beyond_ascii, 0, '?'}}},
        bytes_case{
            .name = "ends_of_the_other_four_byte_leads",
            .bytes = "\xf0\xbf\xbf\xbf\xf1\x80\x80\x80\xf3\xbf\xbf\xbf",
            .keys = {{beyond_ascii, 0, '?'}, {beyond_ascii, 0, '?'}, {beyond_ascii, 0, '?'}}},
        bytes_case{.name = "euro_sign", .bytes = "\xe2\x82\xac", .keys = {{beyond_ascii, 0, '?'}}},
        bytes_case{
            .name = "four_bytes", .bytes = "\xf0\x9f\x98\x80", .keys = {{beyond_ascii, 0, '?'}}},
        bytes_case{
            .name = "alt_latin_1", .bytes = "\x1b\xc3\xa7", .keys = {{beyond_ascii, alt, 0xE7}}},
        // What begins no whole UTF-8 sequence is Latin-1, a key a byte.
        bytes_case{.name = "lone_latin_1", .bytes = "\xe1", .keys = {{beyond_ascii, 0, 0xE1}}},
        bytes_case{.name = "lone_lead", .bytes = "\xc3", .keys = {{beyond_ascii, 0, 0xC3}}},
        bytes_case{.name = "half_a_sequence",
                   .bytes = "\xe2\x82",
                   .keys = {{beyond_ascii, 0, 0xE2}, {beyond_ascii, 0, 0x82}}},
        bytes_case{
            .name = "stray_continuation", .bytes = "\x80", .keys = {{beyond_ascii, 0, 0x80}}},
        bytes_case{.name = "broken_sequence",
                   .bytes = "\xc3x",
                   .keys = {{beyond_ascii, 0, 0xC3}, {vk::letter('X'), 0, 'x'}}},
        bytes_case{.name = "overlong",
                   .bytes = "\xe0\x80",
                   .keys = {{beyond_ascii, 0, 0xE0}, {beyond_ascii, 0, 0x80}}},
        bytes_case{
            .name = "overlong_at_the_top_of_three_bytes",
            .bytes = "\xe0\x9f\xbf",
            .keys = {{beyond_ascii, 0, 0xE0}, {beyond_ascii, 0, 0x9F}, {beyond_ascii, 0, 0xBF}}},
        bytes_case{.name = "overlong_at_the_top_of_four_bytes",
                   .bytes = "\xf0\x8f\xbf\xbf",
                   .keys = {{beyond_ascii, 0, 0xF0},
                            {beyond_ascii, 0, 0x8F},
                            {beyond_ascii, 0, 0xBF},
                            {beyond_ascii, 0, 0xBF}}},
        bytes_case{
            .name = "overlong_of_three_bytes",
            .bytes = "\xe0\x80\x80",
            .keys = {{beyond_ascii, 0, 0xE0}, {beyond_ascii, 0, 0x80}, {beyond_ascii, 0, 0x80}}},
        bytes_case{
            .name = "sequence_broken_off_by_a_letter",
            .bytes = "\xe2\x82x",
            .keys = {{beyond_ascii, 0, 0xE2}, {beyond_ascii, 0, 0x82}, {vk::letter('X'), 0, 'x'}}},
        bytes_case{
            .name = "alt_lone_latin_1", .bytes = "\x1b\xf4", .keys = {{beyond_ascii, alt, 0xF4}}},
        bytes_case{
            .name = "sequence_broken_off_by_a_lead",
            .bytes = "\xe2\x82\xc3\xa7",
            .keys = {{beyond_ascii, 0, 0xE2}, {beyond_ascii, 0, 0x82}, {beyond_ascii, 0, 0xE7}}},
        bytes_case{
            .name = "surrogate",
            .bytes = "\xed\xa0\x80",
            .keys = {{beyond_ascii, 0, 0xED}, {beyond_ascii, 0, 0xA0}, {beyond_ascii, 0, 0x80}}}),
    fib_tests::case_name);

INSTANTIATE_TEST_SUITE_P(
    need_more, terminal_bytes,
    ::testing::Values(bytes_case{.name = "csi_parameters", .bytes = "\x1b[1;", .need_more = true},
                      bytes_case{
                          .name = "linux_console_prefix", .bytes = "\x1b[[", .need_more = true},
                      bytes_case{.name = "mouse_report", .bytes = "\x1b[M a", .need_more = true}),
    fib_tests::case_name);

// The bytes after those given, still to come, take no part in the key.
struct given_case : fib_tests::row {
    const char* name;
    std::string bytes;
    std::size_t given;
    key_event key;
};

class given_bytes : public ::testing::TestWithParam<given_case> {};

TEST_P(given_bytes, alone_make_the_key)
{
    const given_case& c = GetParam();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    const stand_in::decoded d = stand_in::decode_key(bytes, c.given);
    EXPECT_EQ(d.used, 1u);
    EXPECT_EQ(d.key, c.key);
}

INSTANTIATE_TEST_SUITE_P(beyond_ascii, given_bytes,
                         ::testing::Values(given_case{.name = "lead_before_its_end",
                                                      .bytes = "\xc3\xa7",
                                                      .given = 1,
                                                      .key = {beyond_ascii, 0, 0xC3}},
                                           given_case{.name = "half_a_character_before_its_end",
                                                      .bytes = "\xe2\x82\xac",
                                                      .given = 2,
                                                      .key = {beyond_ascii, 0, 0xE2}}),
                         fib_tests::case_name);

} // namespace

namespace {

void add(stand_in::typed_keys& typed, const std::string& bytes)
{
    const std::span<std::uint8_t> space = typed.space();
    ASSERT_LE(bytes.size(), space.size());
    std::copy(bytes.begin(), bytes.end(), space.begin());
    typed.added(bytes.size());
}

// The control bytes that no key of its own sends are each Ctrl with the letter 0x40 above.
TEST(control_bytes, are_ctrl_with_their_letter)
{
    constexpr std::uint8_t sent_by_keys[] = {0x09, 0x0A, 0x0D}; // Tab, Ctrl+Enter, Enter
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const auto byte = static_cast<std::uint8_t>(letter - 0x40);
        if (std::ranges::find(sent_by_keys, byte) != std::end(sent_by_keys)) {
            continue;
        }
        const std::vector<key_event> expected = {{vk::letter(letter), ctrl, byte}};
        EXPECT_EQ(decode_all(std::string(1, static_cast<char>(byte))).keys, expected) << letter;
    }
}

TEST(typed_keys, a_high_byte_that_ends_a_read_is_a_key_at_once)
{
    stand_in::typed_keys typed;
    key_event key{};
    add(typed, "a\xe1");
    ASSERT_TRUE(typed.next(key, false));
    EXPECT_EQ(key, (key_event{vk::letter('A'), 0, 'a'}));
    ASSERT_TRUE(typed.next(key, false));
    EXPECT_EQ(key, (key_event{beyond_ascii, 0, 0xE1}));
    EXPECT_FALSE(typed.next(key, false));
}

TEST(typed_keys, a_sequence_that_never_ends_is_dropped)
{
    stand_in::typed_keys typed;
    key_event key{};
    add(typed, "\x1b[" + std::string(typed.space().size() - 2, '1'));
    EXPECT_FALSE(typed.next(key, false));
    add(typed, "x");
    ASSERT_TRUE(typed.next(key, false));
    EXPECT_EQ(key, (key_event{vk::letter('X'), 0, 'x'}));
}

// A key that fills all the room for bytes is still a key, more sent after it or not.
TEST(typed_keys, a_key_as_long_as_the_room_for_it_is_taken_while_more_is_sent)
{
    stand_in::typed_keys typed;
    key_event key{};
    const std::string csi_ctrl = "\x1b[1;";
    add(typed, csi_ctrl + std::string(typed.space().size() - csi_ctrl.size() - 2, '0') + "5A");
    ASSERT_TRUE(typed.next(key, true));
    EXPECT_EQ(key, (key_event{vk::up, ctrl, 0}));
}

// With more bytes sent, a key that they may lengthen waits for them; one they can't ends.
TEST(typed_keys, takes_a_key_one_byte_at_a_time_while_more_is_sent)
{
    stand_in::typed_keys typed;
    key_event key{};
    add(typed, "\x1b");
    EXPECT_FALSE(typed.next(key, true));
    add(typed, "[");
    EXPECT_FALSE(typed.next(key, true));
    add(typed, "A");
    ASSERT_TRUE(typed.next(key, true));
    EXPECT_EQ(key, (key_event{vk::up, 0, 0}));
    add(typed, "e");
    ASSERT_TRUE(typed.next(key, true));
    EXPECT_EQ(key, (key_event{vk::letter('E'), 0, 'e'}));
}

// A character of any length, its bytes one at a time, is one key.
TEST(typed_keys, takes_a_character_one_byte_at_a_time_while_more_is_sent)
{
    for (const std::string character : {"\xc3\xa7", "\xe2\x82\xac", "\xf0\x9d\x84\x9e"}) {
        stand_in::typed_keys typed;
        key_event key{};
        for (std::size_t i = 0; i + 1 < character.size(); ++i) {
            add(typed, character.substr(i, 1));
            EXPECT_FALSE(typed.next(key, true)) << character.size() << " " << i;
        }
        add(typed, character.substr(character.size() - 1));
        ASSERT_TRUE(typed.next(key, true)) << character.size();
        const std::uint8_t latin_1 = character.size() == 2 ? 0xE7 : '?';
        EXPECT_EQ(key, (key_event{beyond_ascii, 0, latin_1})) << character.size();
        EXPECT_FALSE(typed.next(key, false)) << character.size();
    }
}

struct grow_case : fib_tests::row {
    const char* name;
    std::string bytes;
    bool grows;
};

class may_grow : public ::testing::TestWithParam<grow_case> {};

TEST_P(may_grow, only_bytes_that_begin_a_longer_key)
{
    const grow_case& c = GetParam();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    EXPECT_EQ(stand_in::may_grow(bytes, c.bytes.size()), c.grows);
}

INSTANTIATE_TEST_SUITE_P(
    keys, may_grow,
    ::testing::Values(
        grow_case{.name = "escape", .bytes = "\x1b", .grows = true},
        grow_case{.name = "escape_escape", .bytes = "\x1b\x1b", .grows = true},
        grow_case{.name = "csi", .bytes = "\x1b[", .grows = true},
        grow_case{.name = "ss3", .bytes = "\x1bO", .grows = true},
        grow_case{.name = "utf8_lead", .bytes = "\xc3", .grows = true},
        grow_case{.name = "utf8_half", .bytes = "\xe2\x82", .grows = true},
        grow_case{.name = "letter", .bytes = "a", .grows = false},
        grow_case{.name = "alt_letter", .bytes = "\x1bx", .grows = false},
        grow_case{.name = "arrow", .bytes = "\x1b[A", .grows = false},
        grow_case{.name = "utf8_whole", .bytes = "\xc3\xa7", .grows = false},
        // Two bytes or more short of a whole character, with Alt too.
        grow_case{.name = "utf8_three_byte_lead", .bytes = "\xe2", .grows = true},
        grow_case{.name = "utf8_four_byte_lead", .bytes = "\xf0", .grows = true},
        grow_case{.name = "utf8_three_of_four", .bytes = "\xf0\x9f\x98", .grows = true},
        grow_case{.name = "alt_utf8_three_byte_lead", .bytes = "\x1b\xe2", .grows = true},
        grow_case{.name = "utf8_four_whole", .bytes = "\xf0\x9f\x98\x80", .grows = false},
        grow_case{.name = "utf8_overlong_start", .bytes = "\xe0\x80", .grows = false},
        grow_case{.name = "utf8_past_the_largest", .bytes = "\xf4\x90", .grows = false}),
    fib_tests::case_name);

} // namespace

namespace {

stand_in::decoded decode(const std::string& bytes)
{
    return stand_in::decode_key(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Tries every byte more: whether one leaves the bytes short of a key or makes a longer key.
bool a_byte_more_lengthens(std::string bytes)
{
    const std::size_t count = bytes.size();
    bytes.push_back('\0');
    for (int next = 0; next <= 0xFF; ++next) {
        bytes.back() = static_cast<char>(next);
        const stand_in::decoded d = decode(bytes);
        if (d.used == 0 || d.used > count) {
            return true;
        }
    }
    return false;
}

std::string hex(const std::string& bytes)
{
    std::string out;
    for (const char b : bytes) {
        constexpr char digits[] = "0123456789abcdef";
        const auto u = static_cast<unsigned char>(b);
        out += {' ', digits[u >> 4], digits[u & 0xF]};
    }
    return out;
}

// After an Esc, without the bytes of a character, may_grow tells what trying every byte more
// would: over every two bytes below 0x80, and up to three of those sequences are made of.
TEST(may_grow, after_an_esc_exactly_when_a_byte_more_lengthens_the_key)
{
    std::vector<std::string> tails;
    for (int first = 0; first < 0x80; ++first) {
        for (int second = 0; second < 0x80; ++second) {
            tails.push_back({static_cast<char>(first), static_cast<char>(second)});
        }
    }
    const std::string parts = {'\x1b', '[', 'O', 'M', '1', '5', ';',    '~',
                               'A',    'P', 'Z', ' ', '?', '@', '\x03', '\x7f'};
    std::vector<std::string> shorter = {""};
    for (int length = 1; length <= 3; ++length) {
        std::vector<std::string> longer;
        for (const std::string& tail : shorter) {
            for (const char part : parts) {
                longer.push_back(tail + part);
            }
        }
        tails.insert(tails.end(), longer.begin(), longer.end());
        shorter = std::move(longer);
    }
    std::string wrong;
    for (const std::string& tail : tails) {
        const std::string bytes = "\x1b" + tail;
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (stand_in::may_grow(data, bytes.size()) != a_byte_more_lengthens(bytes) &&
            wrong.size() < 200) {
            wrong += hex(bytes) + ";";
        }
    }
    EXPECT_EQ(wrong, "");
}

} // namespace
