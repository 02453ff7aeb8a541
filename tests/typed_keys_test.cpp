// What the key wait makes of the bytes as they come: keys taken from what the terminal has
// sent so far, and which bytes may still grow into a longer key.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "platform/posix/keys.h"
#include "tests/cases.h"
#include "tests/key_events.h"

namespace {

using stand_in::key_event;

namespace vk = stand_in::vk;
using stand_in::modifier::ctrl;
using vk::beyond_ascii;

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

// A sequence that fills all the room can't grow: no byte more is kept with it, and a wait
// for the rest of it would only put off its drop.
TEST(typed_keys, a_sequence_filling_the_room_grows_no_more)
{
    stand_in::typed_keys typed;
    add(typed, "\x1b[" + std::string(typed.space().size() - 2, '1'));
    EXPECT_FALSE(typed.may_grow());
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
