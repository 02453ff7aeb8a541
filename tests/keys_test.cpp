// What the POSIX stand-in makes of the bytes a terminal sends.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/keys.h"
#include "tests/cases.h"
#include "tests/key_events.h"

namespace {

using stand_in::key_event;

namespace vk = stand_in::vk;
using stand_in::modifier::alt;
using stand_in::modifier::ctrl;
using stand_in::modifier::shift;
using vk::beyond_ascii;

// Result of running the decoder over a whole text: the keys in the order their bytes came, and
// whether a rest was left over that the decoder would not settle without further bytes. Sequences
// that were consumed without giving a key leave no trace here.
struct decoded_bytes {
    std::vector<key_event> keys;
    bool need_more = false; // the bytes ended inside a key
};

// Plays the part of a reader that has the whole text at once: it calls decode_key on what remains,
// moves on by the bytes used and collects the keys. "\x1b[1\x03" gives one key, Ctrl+C, since the
// broken-off sequence is consumed without one.
decoded_bytes decode_all(const std::string& text)
{
    // The decoder takes unsigned bytes. Going through data() and size() keeps a zero byte in the
    // text an input like any other, which the Ctrl+Space case needs.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    decoded_bytes out;
    // The step is made at the bottom of the loop, by as many bytes as the decoder used. An empty
    // text never enters the loop and gives no keys and no need for more.
    for (std::size_t at = 0; at < text.size();) {
        const stand_in::decoded d = stand_in::decode_key(bytes + at, text.size() - at);
        // Zero bytes used means that the rest is the start of a sequence. It has to end the loop:
        // the text won't grow, so the same call would be repeated for ever.
        if (d.used == 0) {
            out.need_more = true;
            break;
        }
        // Used bytes without a key are a sequence to be swallowed, such as a focus report. They
        // still count in the step below, so that their tail is not decoded as typed characters.
        if (d.is_key) {
            out.keys.push_back(d.key);
        }
        at += d.used;
    }
    return out;
}

// One text and all that it must decode to. The designated initialisers of the cases have to keep
// the order of these members, and a member left out takes its default: a case without `.keys`
// expects that no key comes out, one without `.need_more` that the bytes are used up.
struct bytes_case : fib_tests::row {
    const char* name;
    // A literal converted to a string stops at its first zero byte, so a case with such a byte
    // must build the string with a length, as in std::string(1, '\0').
    std::string bytes;
    std::vector<key_event> keys;
    bool need_more = false;
};

class terminal_bytes : public ::testing::TestWithParam<bytes_case> {};

// Both expectations are checked even if the first fails, so a failure shows the keys along with
// the leftover state. The vectors compare through the operator== for key_event in
// tests/key_events.h, which looks at code, modifiers and character; a key too many or too few
// fails as well.
TEST_P(terminal_bytes, become_key_events)
{
    const bytes_case& c = GetParam();
    const decoded_bytes d = decode_all(c.bytes);
    EXPECT_EQ(d.keys, c.keys);
    EXPECT_EQ(d.need_more, c.need_more);
}

// A printable byte gives the key that carries it on a US keyboard, with shift where that key needs
// it, and the byte itself as the character. So '!' is the key of digit 1 with shift, and '(' that
// of digit 9 with shift.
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

// A control byte becomes Ctrl with a key and stays the character: 0x03 is Ctrl with C, as 0x03 +
// 0x40 = 0x43. Close neighbours must stay apart: 0x08 is Ctrl+H but 0x7F is Backspace, and "\r" is
// Enter but "\n" is Ctrl+Enter. For 0x1E and 0x1F the state is ctrl alone, without shift.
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

// An ESC or "ESC [" that ends the bytes is a key at once, not a wait for more. A second ESC in
// front of a sequence adds alt. The second parameter is one more than a sum of shift 1, alt 2 and
// ctrl 4: "1;8C" gives 8 - 1 = 7, all three, while 9 - 1 = 8 is meta, which is dropped. In "1;3Z"
// the 3 gives alt and the final Z itself gives shift. The literal of alt_letter is split because
// "\x1ba" would read as one hex escape.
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

// Sequences that stand for no supported key must be consumed whole, or their tail would appear as
// typed text. The old mouse report takes three bytes after its M, so only the x remains. A control
// byte inside a sequence breaks it off and still counts as a key. In huge_parameters the exact
// number less one, or its value wrapped to 32 bits, ends in the bits 100 and would give ctrl
// alone; all three modifiers are expected, so the parameter has to be capped instead.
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

// A whole UTF-8 sequence gives one key: C3 A7 is (3 << 6) + 0x27 = 0xE7. Code points from 0xA0 to
// 0xFF are kept as the character; those from 0x80 to 0x9F and those above 0xFF become '?'. The
// bounds of the second byte are tried from both sides: E0 9F is overlong and E0 A0 is not, ED 9F
// is valid and ED A0 starts a surrogate. A rejected sequence falls apart into its bytes, and there
// even 0x80 stays 0x80.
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

// Here the sequence has gone past the point where its start could pass for Alt with a bracket, so
// the decoder must wait and give no key yet. The mouse report has two of its three bytes, the
// space and the a.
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
    // How many of the bytes the decoder is told of; less than the length of `bytes` in each case,
    // so that the next byte is really there in memory and would complete the character if it were
    // read.
    std::size_t given;
    key_event key;
};

class given_bytes : public ::testing::TestWithParam<given_case> {};

// Guards against a decoder that looks beyond its length. Told of one byte of C3 A7, it must give
// 0xC3 as a key; reading on would give 0xE7 with two bytes used.
TEST_P(given_bytes, alone_make_the_key)
{
    const given_case& c = GetParam();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    const stand_in::decoded d = stand_in::decode_key(bytes, c.given);
    // One byte even when two are given: of E2 82 only E2 is used, and 82 is left for the next
    // call.
    EXPECT_EQ(d.used, 1u);
    EXPECT_EQ(d.key, c.key);
}

// The first case cuts a character right after its lead, the second after a valid continuation
// byte, where more of the sequence has matched before it turns out to be incomplete.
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

// The control bytes that no key of its own sends are each Ctrl with a letter, the letter's
// key giving the code and the byte the character: all but Tab (0x09), Ctrl+Enter (0x0A) and
// Enter (0x0D).
TEST(control_bytes, are_ctrl_with_their_letter)
{
    struct control_key {
        std::uint8_t byte;
        std::uint16_t vk;
    };
    // Each code is the byte plus 0x40, from 0x01 with 0x41 to 0x1A with 0x5A. The codes are
    // written out as numbers, so the expectation does not lean on vk::letter, which the other
    // cases use.
    constexpr control_key keys[] = {
        {0x01, 0x41}, {0x02, 0x42}, {0x03, 0x43}, {0x04, 0x44}, {0x05, 0x45}, {0x06, 0x46},
        {0x07, 0x47}, {0x08, 0x48}, {0x0B, 0x4B}, {0x0C, 0x4C}, {0x0E, 0x4E}, {0x0F, 0x4F},
        {0x10, 0x50}, {0x11, 0x51}, {0x12, 0x52}, {0x13, 0x53}, {0x14, 0x54}, {0x15, 0x55},
        {0x16, 0x56}, {0x17, 0x57}, {0x18, 0x58}, {0x19, 0x59}, {0x1A, 0x5A},
    };
    for (const control_key& k : keys) {
        // Comparing whole vectors also requires that the byte gives exactly one key.
        const std::vector<key_event> expected = {{k.vk, ctrl, k.byte}};
        // The conversion to int prints the byte as a number; streamed as it is, it would come out
        // as a raw control character.
        EXPECT_EQ(decode_all(std::string(1, static_cast<char>(k.byte))).keys, expected)
            << "byte " << int{k.byte};
    }
}

} // namespace
