// The key wait: which key events end it with which code, and what each failure leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "tests/fake/fake_platform.h"

namespace {

using strings = std::vector<std::string>;

constexpr int nothing = -1; // the second call finds no key: nothing was pending

struct key_case {
    const char* name;
    std::vector<INPUT_RECORD> events;
    int code;
    int then; // what the next call gives: the pending extended code, or nothing
};

void PrintTo(const key_case& c, std::ostream* os)
{
    *os << c.name;
}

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
        key_case{"reported_character", {key_down('A', 0, 'a')}, 'a', nothing},
        key_case{"caps_lock_upper_case", {key_down('A', CAPSLOCK_ON, 'A')}, 'A', nothing},
        key_case{"layout_character", {key_down('Q', 0, '\xe7')}, 0xE7, nothing},
        key_case{"reported_zero", {key_down('A', 0, 0)}, 0, nothing},
        key_case{
            "shift_ignores_caps_lock", {key_down('A', shift | CAPSLOCK_ON, 'a')}, 'A', nothing},
        key_case{"ctrl_c_is_a_key", {key_down('C', lctrl, 3)}, 0x03, nothing},
        key_case{"right_ctrl", {key_down('Z', rctrl, 26)}, 0x1A, nothing},
        key_case{"alt", {key_down('A', lalt, 'a')}, 0, 0x1E},
        key_case{"right_alt_wins_over_ctrl", {key_down('Q', ralt | lctrl, '@')}, 0, 0x10},
        key_case{"ctrl_wins_over_shift", {key_down('B', lctrl | shift, 2)}, 0x02, nothing}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    other_keys, key_wait,
    ::testing::Values(key_case{"up", {key_down(0x26)}, 0, 0x48},
                      key_case{"down", {key_down(0x28, enhanced)}, 0, 0x50},
                      key_case{"left", {key_down(0x25)}, 0, 0x4B},
                      key_case{"right", {key_down(0x27)}, 0, 0x4D},
                      key_case{"f1", {key_down(0x70)}, 0, 0x3B},
                      key_case{"shift_f10", {key_down(0x79, shift)}, 0, 0x5D},
                      key_case{"alt_f12", {key_down(0x7B, lalt)}, 0, 0x8C},
                      key_case{"digit_whatever_the_layout", {key_down('5', 0, '(')}, '5', nothing},
                      key_case{"shift_digit", {key_down('2', shift, '"')}, '@', nothing},
                      key_case{"punctuation", {key_down(0xBA, 0, '\xe7')}, 0x3B, nothing},
                      key_case{"shift_punctuation", {key_down(0xBA, shift)}, 0x3A, nothing},
                      key_case{"ctrl_2", {key_down('2', lctrl)}, 0, 0x03},
                      key_case{"ctrl_space", {key_down(0x20, lctrl)}, 0, 0x03},
                      key_case{"ctrl_6", {key_down('6', lctrl)}, 0x1E, nothing},
                      key_case{"ctrl_enter", {key_down(0x0D, lctrl)}, 0x0A, nothing},
                      key_case{"ctrl_backspace", {key_down(0x08, lctrl)}, 0x7F, nothing},
                      key_case{"esc", {key_down(0x1B)}, 0x1B, nothing},
                      key_case{"alt_esc", {key_down(0x1B, lalt)}, 0, 0x01},
                      key_case{"alt_space_is_a_space", {key_down(0x20, lalt)}, 0x20, nothing},
                      key_case{"keypad_with_num_lock", {key_down(0x65, NUMLOCK_ON)}, '5', nothing},
                      key_case{"shift_keypad", {key_down(0x67, shift)}, 0, 0x47}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    skipped, key_wait,
    ::testing::Values(
        key_case{"release_of_enter", {key_up(0x0D), key_down('X', 0, 'x')}, 'x', nothing},
        key_case{"events_that_are_no_key",
                 {other_event(MOUSE_EVENT), other_event(FOCUS_EVENT), other_event(MENU_EVENT),
                  other_event(WINDOW_BUFFER_SIZE_EVENT), key_down(0x0D)},
                 0x0D,
                 nothing},
        key_case{"keys_outside_the_table",
                 {key_down(0x10, shift), key_down(0x11, lctrl), key_down(0x12, lalt),
                  key_down(0x13), key_down(0x14), key_down(0x90), key_down(0x91), key_down(0x5B),
                  key_down(0x5C), key_down(0x5D), key_down(0x0C), key_down(0x7C), key_down(0x87),
                  key_down('Y', 0, 'y')},
                 'y',
                 nothing},
        key_case{"states_that_yield_nothing",
                 {key_down('1', lctrl), key_down('0', rctrl), key_down(0xBA, lctrl),
                  key_down(0x60, lalt), key_down(0x69, ralt), key_down('N', 0, 'n')},
                 'n',
                 nothing},
        key_case{"queued_keys_in_their_order",
                 {key_down('A', 0, 'a'), key_down('B', 0, 'b')},
                 'a',
                 'b'}),
    [](const auto& info) { return info.param.name; });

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

TEST(key_wait_mode, a_pending_code_is_returned_without_touching_the_console)
{
    fake_platform fake;
    fake.console.events = {key_down(0x26)};
    console::startup();
    console::getch();
    const auto calls = fake.calls.size();
    EXPECT_EQ(console::getch(), 0x48);
    EXPECT_EQ(fake.calls.size(), calls);
}

struct failure_case {
    const char* name;
    const char* function; // the call that fails
    int nth;
    bool console_present;
    DWORD mode_after;
    int then;
};

void PrintTo(const failure_case& c, std::ostream* os)
{
    *os << c.name;
}

class key_wait_failure : public ::testing::TestWithParam<failure_case> {};

TEST_P(key_wait_failure, returns_minus_one)
{
    const failure_case& c = GetParam();
    fake_platform fake;
    fake.console.present = c.console_present;
    fake.console.events = {key_down(0x26)}; // Up: an extended key, 0x48 pending
    fake.fail(c.function, c.nth);
    console::startup();
    EXPECT_EQ(console::getch(), -1);
    EXPECT_EQ(fake.console.mode, c.mode_after);
    fake.console.events.clear();
    EXPECT_EQ(console::getch(), c.then);
}

INSTANTIATE_TEST_SUITE_P(
    calls, key_wait_failure,
    ::testing::Values(failure_case{"no_console", "", 0, false, fake_console::initial_mode, nothing},
                      failure_case{"getting_the_mode", "GetConsoleMode", 1, true,
                                   fake_console::initial_mode, nothing},
                      failure_case{"setting_mode_zero", "SetConsoleMode", 1, true,
                                   fake_console::initial_mode, nothing},
                      failure_case{"reading_an_event", "ReadConsoleInputA", 1, true,
                                   fake_console::initial_mode, nothing},
                      // The key is lost but its extended code stays pending.
                      failure_case{"setting_the_mode_back", "SetConsoleMode", 2, true, 0, 0x48}),
    [](const auto& info) { return info.param.name; });

TEST(key_wait_failure, without_a_console_nothing_is_read)
{
    fake_platform fake;
    fake.console.present = false;
    console::startup();
    EXPECT_EQ(console::getch(), -1);
    EXPECT_TRUE(fake.calls_of("ReadConsoleInputA").empty());
    EXPECT_TRUE(fake.calls_of("SetConsoleMode").empty());
}

} // namespace
