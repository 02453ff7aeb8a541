// The key wait: which key events end it with which code, and what each failure leaves.

#include <gtest/gtest.h>

#include <string>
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

} // namespace
