// What the POSIX stand-in makes of the bytes a terminal sends.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "platform/posix/keys.h"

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

constexpr std::uint32_t shift = 0x10;
constexpr std::uint32_t ctrl = 0x08;
constexpr std::uint32_t alt = 0x02;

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

struct bytes_case {
    const char* name;
    std::string bytes;
    std::vector<key_event> keys;
    bool need_more = false;
};

void PrintTo(const bytes_case& c, std::ostream* os)
{
    *os << c.name;
}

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
        bytes_case{"letter", "a", {{0x41, 0, 'a'}}},
        bytes_case{"upper_case_letter", "Z", {{0x5A, shift, 'Z'}}},
        bytes_case{"digit", "7", {{0x37, 0, '7'}}},
        bytes_case{"shifted_digit", "!(", {{0x31, shift, '!'}, {0x39, shift, '('}}},
        bytes_case{"space", " ", {{0x20, 0, ' '}}},
        bytes_case{"punctuation", ";`'", {{0xBA, 0, ';'}, {0xC0, 0, '`'}, {0xDE, 0, '\''}}},
        bytes_case{
            "shifted_punctuation",
            ":~\"|",
            {{0xBA, shift, ':'}, {0xC0, shift, '~'}, {0xDE, shift, '"'}, {0xDC, shift, '|'}}}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    control, terminal_bytes,
    ::testing::Values(
        bytes_case{"ctrl_c", "\x03", {{0x43, ctrl, 0x03}}},
        bytes_case{"ctrl_a_and_ctrl_z", "\x01\x1a", {{0x41, ctrl, 0x01}, {0x5A, ctrl, 0x1A}}},
        bytes_case{"ctrl_h", "\x08", {{0x48, ctrl, 0x08}}},
        bytes_case{"tab", "\t", {{0x09, 0, 0x09}}},
        bytes_case{"ctrl_enter", "\n", {{0x0D, ctrl, 0x0A}}},
        bytes_case{"enter", "\r", {{0x0D, 0, 0x0D}}},
        bytes_case{"ctrl_space", std::string(1, '\0'), {{0x20, ctrl, 0}}},
        bytes_case{"ctrl_backslash", "\x1c", {{0xDC, ctrl, 0x1C}}},
        bytes_case{"ctrl_bracket", "\x1d", {{0xDD, ctrl, 0x1D}}},
        bytes_case{"ctrl_6", "\x1e", {{0x36, ctrl, 0x1E}}},
        bytes_case{"ctrl_minus", "\x1f", {{0xBD, ctrl, 0x1F}}},
        bytes_case{"backspace", "\x7f", {{0x08, 0, 0x7F}}}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    escape, terminal_bytes,
    ::testing::Values(
        bytes_case{"esc_ending_the_bytes", "\x1b", {{0x1B, 0, 0x1B}}},
        bytes_case{"alt_esc", "\x1b\x1b", {{0x1B, alt, 0x1B}}},
        bytes_case{"alt_letter",
                   "\x1b"
                   "a",
                   {{0x41, alt, 'a'}}},
        bytes_case{"alt_bracket_ending_the_bytes", "\x1b[", {{0xDB, alt, '['}}},
        bytes_case{"up", "\x1b[A", {{0x26, 0, 0}}},
        bytes_case{"up_in_application_mode", "\x1bOA", {{0x26, 0, 0}}},
        bytes_case{"arrows", "\x1b[B\x1b[C\x1b[D", {{0x28, 0, 0}, {0x27, 0, 0}, {0x25, 0, 0}}},
        bytes_case{
            "home_and_end",
            "\x1b[H\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
            {{0x24, 0, 0}, {0x23, 0, 0}, {0x24, 0, 0}, {0x23, 0, 0}, {0x24, 0, 0}, {0x23, 0, 0}}},
        bytes_case{"tilde_keys",
                   "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
                   {{0x2D, 0, 0}, {0x2E, 0, 0}, {0x21, 0, 0}, {0x22, 0, 0}}},
        bytes_case{"function_keys",
                   "\x1bOP\x1bOS\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
                   {{0x70, 0, 0},
                    {0x73, 0, 0},
                    {0x74, 0, 0},
                    {0x75, 0, 0},
                    {0x79, 0, 0},
                    {0x7A, 0, 0},
                    {0x7B, 0, 0}}},
        bytes_case{"rxvt_function_keys", "\x1b[11~\x1b[14~", {{0x70, 0, 0}, {0x73, 0, 0}}},
        bytes_case{"linux_console_function_keys", "\x1b[[A\x1b[[E", {{0x70, 0, 0}, {0x74, 0, 0}}},
        bytes_case{"modified_arrows",
                   "\x1b[1;5A\x1b[1;2D\x1b[1;8C",
                   {{0x26, ctrl, 0}, {0x25, shift, 0}, {0x27, shift | alt | ctrl, 0}}},
        bytes_case{"modified_tilde_key", "\x1b[3;3~", {{0x2E, alt, 0}}},
        bytes_case{"shift_f1", "\x1b[1;2P", {{0x70, shift, 0}}},
        bytes_case{"meta_dropped", "\x1b[1;9A", {{0x26, 0, 0}}},
        bytes_case{"shift_tab", "\x1b[Z", {{0x09, shift, 0}}},
        bytes_case{"keypad_5_without_num_lock", "\x1b[E\x1bOE", {{0x0C, 0, 0}, {0x0C, 0, 0}}},
        bytes_case{"alt_up", "\x1b\x1b[A", {{0x26, alt, 0}}}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    no_key, terminal_bytes,
    ::testing::Values(
        bytes_case{"x10_mouse", "\x1b[M !!x", {{0x58, 0, 'x'}}},
        bytes_case{"sgr_mouse", "\x1b[<0;10;20M\x1b[<0;10;20m", {}},
        bytes_case{"focus", "\x1b[I\x1b[O", {}},
        bytes_case{"paste_markers", "\x1b[200~ab\x1b[201~", {{0x41, 0, 'a'}, {0x42, 0, 'b'}}},
        bytes_case{"modify_other_keys", "\x1b[27;5;13~", {}},
        bytes_case{"kitty_key", "\x1b[97;5u", {}}, bytes_case{"unknown_tilde", "\x1b[99~", {}},
        bytes_case{"unknown_ss3", "\x1bOx", {}},
        bytes_case{"sequence_broken_off", "\x1b[1\x03", {{0x43, ctrl, 0x03}}},
        bytes_case{"huge_parameters",
                   "\x1b[1;33333333333333A\x1b[99999999999~",
                   {{0x26, shift | alt | ctrl, 0}}},
        bytes_case{"many_parameters", "\x1b[1;;;;;;;5A", {}}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    beyond_ascii, terminal_bytes,
    ::testing::Values(bytes_case{"latin_1", "\xc3\xa7", {{0x41, 0, 0xE7}}},
                      bytes_case{"no_break_space", "\xc2\xa0", {{0x41, 0, 0xA0}}},
                      bytes_case{"c1_control", "\xc2\x85", {{0x41, 0, '?'}}},
                      bytes_case{"euro_sign", "\xe2\x82\xac", {{0x41, 0, '?'}}},
                      bytes_case{"four_bytes", "\xf0\x9f\x98\x80", {{0x41, 0, '?'}}},
                      bytes_case{"alt_latin_1", "\x1b\xc3\xa7", {{0x41, alt, 0xE7}}},
                      // What begins no whole UTF-8 sequence is Latin-1, a key a byte.
                      bytes_case{"lone_latin_1", "\xe1", {{0x41, 0, 0xE1}}},
                      bytes_case{"lone_lead", "\xc3", {{0x41, 0, 0xC3}}},
                      bytes_case{"half_a_sequence", "\xe2\x82", {{0x41, 0, 0xE2}, {0x41, 0, 0x82}}},
                      bytes_case{"stray_continuation", "\x80", {{0x41, 0, 0x80}}},
                      bytes_case{"broken_sequence", "\xc3x", {{0x41, 0, 0xC3}, {0x58, 0, 'x'}}},
                      bytes_case{"overlong", "\xe0\x80", {{0x41, 0, 0xE0}, {0x41, 0, 0x80}}},
                      bytes_case{"alt_lone_latin_1", "\x1b\xf4", {{0x41, alt, 0xF4}}}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(need_more, terminal_bytes,
                         ::testing::Values(bytes_case{"csi_parameters", "\x1b[1;", {}, true},
                                           bytes_case{"linux_console_prefix", "\x1b[[", {}, true},
                                           bytes_case{"mouse_report", "\x1b[M a", {}, true}),
                         [](const auto& info) { return info.param.name; });

} // namespace

namespace {

void add(stand_in::typed_keys& typed, const std::string& bytes)
{
    const std::span<std::uint8_t> space = typed.space();
    ASSERT_LE(bytes.size(), space.size());
    std::copy(bytes.begin(), bytes.end(), space.begin());
    typed.added(bytes.size());
}

TEST(typed_keys, a_high_byte_that_ends_a_read_is_a_key_at_once)
{
    stand_in::typed_keys typed;
    key_event key{};
    add(typed, "a\xe1");
    ASSERT_TRUE(typed.next(key));
    EXPECT_EQ(key, (key_event{0x41, 0, 'a'}));
    ASSERT_TRUE(typed.next(key));
    EXPECT_EQ(key, (key_event{0x41, 0, 0xE1}));
    EXPECT_FALSE(typed.next(key));
}

TEST(typed_keys, a_sequence_that_never_ends_is_dropped)
{
    stand_in::typed_keys typed;
    key_event key{};
    add(typed, "\x1b[" + std::string(typed.space().size() - 2, '1'));
    EXPECT_FALSE(typed.next(key));
    add(typed, "x");
    ASSERT_TRUE(typed.next(key));
    EXPECT_EQ(key, (key_event{0x58, 0, 'x'}));
}

} // namespace
