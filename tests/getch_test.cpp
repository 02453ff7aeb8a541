// The key wait: which key events end it with which code, and what each failure leaves.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "tests/cases.h"
#include "tests/fake/fake_platform.h"

namespace {

using strings = std::vector<std::string>;

constexpr int nothing = -1; // the second call finds no key: nothing was pending

struct key_case : fib_tests::row {
    const char* name;
    std::vector<INPUT_RECORD> events;
    int code;
    int then = nothing; // what the next call gives: the pending extended code, or nothing
};

class key_wait : public ::testing::TestWithParam<key_case> {};

TEST_P(key_wait, returns_the_tabled_code)
{
    const key_case& c = GetParam();
    fake_platform fake;
    fake.console.events.assign(c.events.begin(), c.events.end());
    console::startup();
    EXPECT_EQ(console::getch(), c.code);
    EXPECT_EQ(fake.console.mode, fake_console::initial_mode);
    EXPECT_EQ(console::getch(), c.then);
}

constexpr DWORD shift = SHIFT_PRESSED;
constexpr DWORD lctrl = LEFT_CTRL_PRESSED;
constexpr DWORD rctrl = RIGHT_CTRL_PRESSED;
constexpr DWORD lalt = LEFT_ALT_PRESSED;
constexpr DWORD ralt = RIGHT_ALT_PRESSED;
constexpr DWORD enhanced = 0x100;

INSTANTIATE_TEST_SUITE_P(
    letters, key_wait,
    ::testing::Values(
        key_case{.name = "reported_character", .events = {key_down('A', 0, 'a')}, .code = 'a'},
        key_case{.name = "caps_lock_upper_case",
                 .events = {key_down('A', CAPSLOCK_ON, 'A')},
                 .code = 'A'},
        key_case{.name = "layout_character", .events = {key_down('Q', 0, '\xe7')}, .code = 0xE7},
        key_case{.name = "reported_zero", .events = {key_down('A', 0, 0)}, .code = 0},
        key_case{.name = "shift_ignores_caps_lock",
                 .events = {key_down('A', shift | CAPSLOCK_ON, 'a')},
                 .code = 'A'},
        key_case{.name = "ctrl_c_is_a_key", .events = {key_down('C', lctrl, 3)}, .code = 0x03},
        key_case{.name = "right_ctrl", .events = {key_down('Z', rctrl, 26)}, .code = 0x1A},
        key_case{.name = "last_letter_on_another_layout",
                 .events = {key_down('Z', 0, 'y')},
                 .code = 'y'},
        key_case{.name = "alt", .events = {key_down('A', lalt, 'a')}, .code = 0, .then = 0x1E},
        key_case{.name = "right_alt_wins_over_ctrl",
                 .events = {key_down('Q', ralt | lctrl, '@')},
                 .code = 0,
                 .then = 0x10},
        key_case{.name = "ctrl_wins_over_shift",
                 .events = {key_down('B', lctrl | shift, 2)},
                 .code = 0x02}),
    fib_tests::case_name);

INSTANTIATE_TEST_SUITE_P(
    other_keys, key_wait,
    ::testing::Values(
        key_case{.name = "up", .events = {key_down(0x26)}, .code = 0, .then = 0x48},
        key_case{.name = "down", .events = {key_down(0x28, enhanced)}, .code = 0, .then = 0x50},
        key_case{.name = "left", .events = {key_down(0x25)}, .code = 0, .then = 0x4B},
        key_case{.name = "right", .events = {key_down(0x27)}, .code = 0, .then = 0x4D},
        key_case{.name = "f1", .events = {key_down(0x70)}, .code = 0, .then = 0x3B},
        key_case{.name = "shift_f10", .events = {key_down(0x79, shift)}, .code = 0, .then = 0x5D},
        key_case{.name = "alt_f12", .events = {key_down(0x7B, lalt)}, .code = 0, .then = 0x8C},
        key_case{
            .name = "digit_whatever_the_layout", .events = {key_down('5', 0, '(')}, .code = '5'},
        key_case{.name = "shift_digit", .events = {key_down('2', shift, '"')}, .code = '@'},
        key_case{.name = "punctuation", .events = {key_down(0xBA, 0, '\xe7')}, .code = 0x3B},
        key_case{.name = "shift_punctuation", .events = {key_down(0xBA, shift)}, .code = 0x3A},
        key_case{.name = "ctrl_2", .events = {key_down('2', lctrl)}, .code = 0, .then = 0x03},
        key_case{.name = "ctrl_space", .events = {key_down(0x20, lctrl)}, .code = 0, .then = 0x03},
        key_case{.name = "ctrl_6", .events = {key_down('6', lctrl)}, .code = 0x1E},
        key_case{.name = "ctrl_enter", .events = {key_down(0x0D, lctrl)}, .code = 0x0A},
        key_case{.name = "ctrl_backspace", .events = {key_down(0x08, lctrl)}, .code = 0x7F},
        key_case{.name = "esc", .events = {key_down(0x1B)}, .code = 0x1B},
        key_case{.name = "alt_esc", .events = {key_down(0x1B, lalt)}, .code = 0, .then = 0x01},
        key_case{.name = "alt_space_is_a_space", .events = {key_down(0x20, lalt)}, .code = 0x20},
        key_case{
            .name = "keypad_with_num_lock", .events = {key_down(0x65, NUMLOCK_ON)}, .code = '5'},
        key_case{
            .name = "shift_keypad", .events = {key_down(0x67, shift)}, .code = 0, .then = 0x47}),
    fib_tests::case_name);

INSTANTIATE_TEST_SUITE_P(
    skipped, key_wait,
    ::testing::Values(
        key_case{.name = "release_of_enter",
                 .events = {key_up(0x0D), key_down('X', 0, 'x')},
                 .code = 'x'},
        key_case{.name = "events_that_are_no_key",
                 .events = {other_event(MOUSE_EVENT), other_event(FOCUS_EVENT),
                            other_event(MENU_EVENT), other_event(WINDOW_BUFFER_SIZE_EVENT),
                            key_down(0x0D)},
                 .code = 0x0D},
        key_case{.name = "keys_outside_the_table",
                 .events = {key_down(0x10, shift), key_down(0x11, lctrl), key_down(0x12, lalt),
                            key_down(0x13), key_down(0x14), key_down(0x90), key_down(0x91),
                            key_down(0x5B), key_down(0x5C), key_down(0x5D), key_down(0x0C),
                            key_down(0x7C), key_down(0x87), key_down('Y', 0, 'y')},
                 .code = 'y'},
        key_case{.name = "states_that_yield_nothing",
                 .events = {key_down('1', lctrl), key_down('0', rctrl), key_down(0xBA, lctrl),
                            key_down(0x60, lalt), key_down(0x69, ralt), key_down('N', 0, 'n')},
                 .code = 'n'},
        key_case{.name = "queued_keys_in_their_order",
                 .events = {key_down('A', 0, 'a'), key_down('B', 0, 'b')},
                 .code = 'a',
                 .then = 'b'}),
    fib_tests::case_name);

TEST(key_wait_mode, is_zero_while_reading_and_restored_after)
{
    fake_platform fake;
    fake.console.events = {key_down('A', 0, 'a')};
    console::startup();
    console::getch();
    EXPECT_EQ(fake.calls_of("SetConsoleMode"),
              (strings{"SetConsoleMode conin 0",
                       "SetConsoleMode conin " + std::to_string(fake_console::initial_mode)}));
}

TEST(key_wait_mode, a_pending_code_is_returned_once_without_touching_the_console)
{
    fake_platform fake;
    fake.console.events = {key_down(0x26), key_down('X', 0, 'x')};
    console::startup();
    EXPECT_EQ(console::getch(), 0);
    const auto calls = fake.calls.size();
    EXPECT_EQ(console::getch(), 0x48);
    EXPECT_EQ(fake.calls.size(), calls);
    EXPECT_EQ(console::getch(), 'x');
}

struct failure_case : fib_tests::row {
    const char* name;
    const char* function = nullptr; // the call that fails, if one does
    int nth = 1;
    bool console_present = true;
    DWORD mode_after = fake_console::initial_mode;
    int then = nothing;
};

class key_wait_failure : public ::testing::TestWithParam<failure_case> {};

TEST_P(key_wait_failure, returns_minus_one)
{
    const failure_case& c = GetParam();
    fake_platform fake;
    fake.console.present = c.console_present;
    fake.console.events = {key_down(0x26)}; // Up: an extended key, 0x48 pending
    if (c.function != nullptr) {
        fake.fail(c.function, c.nth);
    }
    console::startup();
    EXPECT_EQ(console::getch(), -1);
    EXPECT_EQ(fake.console.mode, c.mode_after);
    fake.console.events.clear();
    EXPECT_EQ(console::getch(), c.then);
}

INSTANTIATE_TEST_SUITE_P(
    calls, key_wait_failure,
    ::testing::Values(failure_case{.name = "no_console", .console_present = false},
                      failure_case{.name = "getting_the_mode", .function = "GetConsoleMode"},
                      failure_case{.name = "setting_mode_zero", .function = "SetConsoleMode"},
                      failure_case{.name = "reading_an_event", .function = "ReadConsoleInputA"},
                      // The key is lost but its extended code stays pending.
                      failure_case{.name = "setting_the_mode_back",
                                   .function = "SetConsoleMode",
                                   .nth = 2,
                                   .mode_after = 0,
                                   .then = 0x48}),
    fib_tests::case_name);

TEST(key_wait_failure, without_a_console_nothing_is_read)
{
    fake_platform fake;
    fake.console.present = false;
    console::startup();
    EXPECT_EQ(console::getch(), -1);
    EXPECT_TRUE(fake.calls_of("ReadConsoleInputA").empty());
    EXPECT_TRUE(fake.calls_of("SetConsoleMode").empty());
}

// The key table as the key wait is documented to have it, typed in by hand row by row, never
// taken from kbdtab: the virtual-key code, then the values for the normal, Shift, Ctrl and
// Alt states; -1 yields nothing, 0x100 and up is an extended key.
struct documented_key {
    std::uint16_t vk;
    int normal, shift, ctrl, alt;
};

constexpr int no = -1;
constexpr int letter = -2; // the letters' normal column: the character the console reports

std::vector<documented_key> documented_table()
{
    // clang-format off
    std::vector<documented_key> rows = {
        {0x08, 0x08, 0x08, 0x7F, 0x10E}, {0x09, 0x09, 0x10F, 0x194, 0x1A5},
        {0x0D, 0x0D, 0x0D, 0x0A, 0x1A6}, {0x1B, 0x1B, 0x1B, 0x1B, 0x101},
        {0x20, 0x20, 0x20, 0x103, 0x20},
        {0x30, 0x30, 0x29, no, 0x181},   {0x31, 0x31, 0x21, no, 0x178},
        {0x32, 0x32, 0x40, 0x103, 0x179}, {0x33, 0x33, 0x23, no, 0x17A},
        {0x34, 0x34, 0x24, no, 0x17B},   {0x35, 0x35, 0x25, no, 0x17C},
        {0x36, 0x36, 0x5E, 0x1E, 0x17D}, {0x37, 0x37, 0x26, no, 0x17E},
        {0x38, 0x38, 0x2A, no, 0x17F},   {0x39, 0x39, 0x28, no, 0x180},
        {0x21, 0x149, 0x149, 0x184, 0x199}, {0x22, 0x151, 0x151, 0x176, 0x1A1},
        {0x23, 0x14F, 0x14F, 0x175, 0x19F}, {0x24, 0x147, 0x147, 0x177, 0x197},
        {0x25, 0x14B, 0x14B, 0x173, 0x19B}, {0x26, 0x148, 0x148, 0x18D, 0x198},
        {0x27, 0x14D, 0x14D, 0x174, 0x19D}, {0x28, 0x150, 0x150, 0x191, 0x1A0},
        {0x2D, 0x152, 0x152, 0x192, 0x1A2}, {0x2E, 0x153, 0x153, 0x193, 0x1A3},
        {0x60, 0x30, 0x152, 0x192, no},  {0x61, 0x31, 0x14F, 0x175, no},
        {0x62, 0x32, 0x150, 0x191, no},  {0x63, 0x33, 0x151, 0x176, no},
        {0x64, 0x34, 0x14B, 0x173, no},  {0x65, 0x35, 0x14C, 0x18F, no},
        {0x66, 0x36, 0x14D, 0x174, no},  {0x67, 0x37, 0x147, 0x177, no},
        {0x68, 0x38, 0x148, 0x18D, no},  {0x69, 0x39, 0x149, 0x184, no},
        {0x6A, 0x2A, 0x2A, 0x196, 0x137}, {0x6B, 0x2B, 0x2B, 0x190, 0x14E},
        {0x6D, 0x2D, 0x2D, 0x18E, 0x14A}, {0x6E, 0x2E, 0x2E, 0x153, 0x193},
        {0x6F, 0x2F, 0x2F, 0x195, 0x1A4},
        {0x7A, 0x185, 0x187, 0x189, 0x18B}, {0x7B, 0x186, 0x188, 0x18A, 0x18C},
        {0xBA, 0x3B, 0x3A, no, 0x127},   {0xBB, 0x3D, 0x2B, no, 0x183},
        {0xBC, 0x2C, 0x3C, no, 0x133},   {0xBD, 0x2D, 0x5F, 0x1F, 0x182},
        {0xBE, 0x2E, 0x3E, no, 0x134},   {0xBF, 0x2F, 0x3F, no, 0x135},
        {0xC0, 0x60, 0x7E, no, 0x129},   {0xDB, 0x5B, 0x7B, 0x1B, 0x11A},
        {0xDC, 0x5C, 0x7C, 0x1C, 0x12B}, {0xDD, 0x5D, 0x7D, 0x1D, 0x11B},
        {0xDE, 0x27, 0x22, no, 0x128},
    };
    // The letters: Shift gives the letter, Ctrl its code less 0x40, Alt 0x100 plus these.
    const int alt_codes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                               0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                               0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // clang-format on
    for (int i = 0; i < 26; ++i) {
        const auto code = static_cast<std::uint16_t>('A' + i);
        rows.push_back({code, letter, code, code - 0x40, 0x100 + alt_codes[i]});
    }
    // F1 to F10: in each column the value rises by one from key to key.
    for (int i = 0; i < 10; ++i) {
        rows.push_back(
            {static_cast<std::uint16_t>(0x70 + i), 0x13B + i, 0x154 + i, 0x15E + i, 0x168 + i});
    }
    return rows;
}

TEST(key_table, every_key_gives_its_documented_value_in_every_state)
{
    const std::vector<documented_key> rows = documented_table();
    EXPECT_EQ(rows.size(), 89U);
    constexpr char reported = '#';
    for (const documented_key& row : rows) {
        const std::pair<DWORD, int> states[] = {
            {0, row.normal}, {shift, row.shift}, {lctrl, row.ctrl}, {lalt, row.alt}};
        for (const auto& [state, value] : states) {
            fake_platform fake;
            // Enter after it ends the wait when the key gives nothing.
            fake.console.events = {key_down(row.vk, state, reported), key_down(0x0D)};
            console::startup();
            const int code = console::getch();
            const std::string where = std::to_string(row.vk) + " in state " + std::to_string(state);
            if (value == letter) {
                EXPECT_EQ(code, reported) << where;
            } else if (value == no) {
                EXPECT_EQ(code, 0x0D) << where;
            } else if (value >= 0x100) {
                EXPECT_EQ(code, 0) << where;
                EXPECT_EQ(console::getch(), value - 0x100) << where;
            } else {
                EXPECT_EQ(code, value) << where;
            }
        }
    }
}

} // namespace
