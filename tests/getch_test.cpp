// The key wait: which key events end it with which code, and what each failure leaves.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/kbdtab.h"
#include "tests/cases.h"
#include "tests/fake/fake_platform.h"

namespace {

using strings = std::vector<std::string>;

using console::getch_failed;

// Feeds scripted console events to the key wait through a fake platform and compares the codes it
// returns with tables written out here. Each test arranges the fake first, then calls startup()
// and getch(), so the code under test meets its events and failures from the first call on. A key
// gives either one code or two: 0, then an extended code on the next call. For that reason the
// tests usually call getch() twice and look at the console mode or the recorded calls in between.
struct key_case : fib_tests::row {
    const char* name;
    // Queued front to back. A case may hold several events where the leading ones must be passed
    // over, so the last key decides the result. The designated initializers below must keep the
    // order of these members, or they don't compile.
    std::vector<INPUT_RECORD> events;
    int code;
    // What the next call gives: the pending extended code, or, with no key left, failure.
    int then = getch_failed;
};

class key_wait : public ::testing::TestWithParam<key_case> {};

// The first call must return the case's code and put the console mode back, and the second shows
// what was left behind. Up, for example, gives 0 and then 0x48, while 'a' gives 0x61 and then
// failure because the queue is empty. Running the second call on plain keys too proves that they
// leave no extended code pending.
TEST_P(key_wait, returns_the_tabled_code)
{
    const key_case& c = GetParam();
    fake_platform fake;
    fake.console.events.assign(c.events.begin(), c.events.end());
    console::startup();
    EXPECT_EQ(console::getch(), c.code);
    // Checked before the second call, so that it is the first wait alone that has to have restored
    // the mode.
    EXPECT_EQ(fake.console.mode, fake_console::initial_mode);
    EXPECT_EQ(console::getch(), c.then);
}

// Short names for the control-key state bits of a console key event. They are separate bits and
// can be joined with |, which the precedence cases rely on.
constexpr DWORD shift = SHIFT_PRESSED;
constexpr DWORD lctrl = LEFT_CTRL_PRESSED;
constexpr DWORD rctrl = RIGHT_CTRL_PRESSED;
constexpr DWORD lalt = LEFT_ALT_PRESSED;
constexpr DWORD ralt = RIGHT_ALT_PRESSED;
// An extra state bit that must not change the outcome: the down case sets it and still expects
// 0x50, the same as the normal column 0x150 of the documented table.
constexpr DWORD enhanced = 0x100;

// Without a modifier a letter gives the character the event reports, not one derived from its
// virtual-key code. The character 0xE7 must come back as 231; widened from a signed char it would
// be -25. With a modifier the table decides: Shift+A is 'A' even where Caps Lock makes the event
// report 'a'. Right Alt beats Left Ctrl, because Windows reports AltGr as both together, and Ctrl
// beats Shift. A reported zero is a complete answer, so nothing may follow it.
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

// Outside the letters the reported character is ignored: key '5' gives '5' although the event says
// '('. Some codes differ only by the leading 0. Ctrl+2 is 0 then 0x03, whereas Ctrl+C is a bare
// 0x03; Ctrl+6 is a bare 0x1E, whereas Alt+A is 0 then 0x1E. Num Lock in the state doesn't alter
// the keypad's column, but Shift does: keypad 7 with Shift is 0x147, thus 0 then 0x47.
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

// Every case but the last starts with events the wait must discard and ends with a key that does
// give a code, so an event wrongly accepted shows up as a different result. A release of Enter
// taken for a press would give 0x0D instead of 'x'. Keys missing from the table and tabled keys
// with no value in the given state, such as Ctrl+1, are treated alike. In the last case 'b' is no
// pending code but the next event, which shows that one call takes one key from the queue.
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

// Mode 0 switches off processed input, among others, so Ctrl+C reaches the reader as a key event
// instead of a signal. Comparing the whole list fixes both the number of mode changes and their
// order: 0 first, the initial mode second.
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

// The second event tells the possible mistakes apart. A second call that read the console would
// return 'x' too early, and a pending code that wasn't cleared would come back as 0x48 on the
// third call.
TEST(key_wait_mode, a_pending_code_is_returned_once_without_touching_the_console)
{
    fake_platform fake;
    fake.console.events = {key_down(0x26), key_down('X', 0, 'x')};
    console::startup();
    EXPECT_EQ(console::getch(), 0);
    // Taken after the first half of the key, so the comparison below covers the second call alone,
    // whichever platform function it might use.
    const auto calls = fake.calls.size();
    EXPECT_EQ(console::getch(), 0x48);
    EXPECT_EQ(fake.calls.size(), calls);
    EXPECT_EQ(console::getch(), 'x');
}

// One way for the wait to fail, with the state expected afterwards. The defaults describe the
// usual outcome: the mode is as it was at the start and no code is pending, so a case names just
// what differs.
struct failure_case : fib_tests::row {
    const char* name;
    const char* function = nullptr; // the call that fails, if one does
    // Counted from 1. The wait sets the mode twice, so 1 hits the change to zero and 2 the change
    // back.
    int nth = 1;
    bool console_present = true;
    DWORD mode_after = fake_console::initial_mode;
    int then = getch_failed;
};

class key_wait_failure : public ::testing::TestWithParam<failure_case> {};

// The event is an extended key on purpose, since its second half reveals whether the key had been
// taken when the failure came. If getting the mode fails, nothing is pending and the second call
// fails too. If setting the mode back fails, the first call returns failure in place of the 0, and
// the second still delivers 0x48.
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
    EXPECT_EQ(console::getch(), getch_failed);
    EXPECT_EQ(fake.console.mode, c.mode_after);
    // A failure ahead of the read leaves Up in the queue. Emptying it makes sure that the next
    // call can succeed through a pending code and not by reading that event.
    fake.console.events.clear();
    EXPECT_EQ(console::getch(), c.then);
}

// The read failure keeps the default mode_after, which demands that the mode is restored on that
// path as well. Only the failed restore itself may leave the mode at 0.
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

// The return value alone can't show where the wait gave up. The recorded calls do: it has to stop
// before changing a mode or asking for an event.
TEST(key_wait_failure, without_a_console_nothing_is_read)
{
    fake_platform fake;
    fake.console.present = false;
    console::startup();
    EXPECT_EQ(console::getch(), getch_failed);
    EXPECT_TRUE(fake.calls_of("ReadConsoleInputA").empty());
    EXPECT_TRUE(fake.calls_of("SetConsoleMode").empty());
}

// The key table as the key wait is documented to have it, typed in by hand row by row in the
// order of kbdtab, never taken from it: the virtual-key code, then the values for the
// normal, Shift, Ctrl and Alt states; 0x100 and up is an extended key.
struct documented_key {
    std::uint16_t vk;
    int normal, shift, ctrl, alt;
};

// Both markers are negative, so they can't collide with a code or an extended value. The checking
// loop has to test for them before it compares with 0x100, as they would otherwise be taken for
// plain codes.
constexpr int none = -1;   // the key yields nothing in that state
constexpr int letter = -2; // the letters' normal column: the character the console reports

// clang-format off
const std::vector<documented_key> documented_table = {
    // vk  normal   shift    ctrl     alt
    {0x08,  0x008,  0x008,  0x07F,  0x10E}, // Backspace
    {0x09,  0x009,  0x10F,  0x194,  0x1A5}, // Tab
    {0x0D,  0x00D,  0x00D,  0x00A,  0x1A6}, // Enter
    {0x1B,  0x01B,  0x01B,  0x01B,  0x101}, // Esc
    {0x20,  0x020,  0x020,  0x103,  0x020}, // Space
    {0x30,  0x030,  0x029,   none,  0x181}, // Digit 0
    {0x31,  0x031,  0x021,   none,  0x178}, // Digit 1
    {0x32,  0x032,  0x040,  0x103,  0x179}, // Digit 2
    {0x33,  0x033,  0x023,   none,  0x17A}, // Digit 3
    {0x34,  0x034,  0x024,   none,  0x17B}, // Digit 4
    {0x35,  0x035,  0x025,   none,  0x17C}, // Digit 5
    {0x36,  0x036,  0x05E,  0x01E,  0x17D}, // Digit 6
    {0x37,  0x037,  0x026,   none,  0x17E}, // Digit 7
    {0x38,  0x038,  0x02A,   none,  0x17F}, // Digit 8
    {0x39,  0x039,  0x028,   none,  0x180}, // Digit 9
    {0x41, letter,  0x041,  0x001,  0x11E}, // Letter A
    {0x42, letter,  0x042,  0x002,  0x130}, // Letter B
    {0x43, letter,  0x043,  0x003,  0x12E}, // Letter C
    {0x44, letter,  0x044,  0x004,  0x120}, // Letter D
    {0x45, letter,  0x045,  0x005,  0x112}, // Letter E
    {0x46, letter,  0x046,  0x006,  0x121}, // Letter F
    {0x47, letter,  0x047,  0x007,  0x122}, // Letter G
    {0x48, letter,  0x048,  0x008,  0x123}, // Letter H
    {0x49, letter,  0x049,  0x009,  0x117}, // Letter I
    {0x4A, letter,  0x04A,  0x00A,  0x124}, // Letter J
    {0x4B, letter,  0x04B,  0x00B,  0x125}, // Letter K
    {0x4C, letter,  0x04C,  0x00C,  0x126}, // Letter L
    {0x4D, letter,  0x04D,  0x00D,  0x132}, // Letter M
    {0x4E, letter,  0x04E,  0x00E,  0x131}, // Letter N
    {0x4F, letter,  0x04F,  0x00F,  0x118}, // Letter O
    {0x50, letter,  0x050,  0x010,  0x119}, // Letter P
    {0x51, letter,  0x051,  0x011,  0x110}, // Letter Q
    {0x52, letter,  0x052,  0x012,  0x113}, // Letter R
    {0x53, letter,  0x053,  0x013,  0x11F}, // Letter S
    {0x54, letter,  0x054,  0x014,  0x114}, // Letter T
    {0x55, letter,  0x055,  0x015,  0x116}, // Letter U
    {0x56, letter,  0x056,  0x016,  0x12F}, // Letter V
    {0x57, letter,  0x057,  0x017,  0x111}, // Letter W
    {0x58, letter,  0x058,  0x018,  0x12D}, // Letter X
    {0x59, letter,  0x059,  0x019,  0x115}, // Letter Y
    {0x5A, letter,  0x05A,  0x01A,  0x12C}, // Letter Z
    {0x21,  0x149,  0x149,  0x184,  0x199}, // Page Up
    {0x22,  0x151,  0x151,  0x176,  0x1A1}, // Page Down
    {0x23,  0x14F,  0x14F,  0x175,  0x19F}, // End
    {0x24,  0x147,  0x147,  0x177,  0x197}, // Home
    {0x25,  0x14B,  0x14B,  0x173,  0x19B}, // Left
    {0x26,  0x148,  0x148,  0x18D,  0x198}, // Up
    {0x27,  0x14D,  0x14D,  0x174,  0x19D}, // Right
    {0x28,  0x150,  0x150,  0x191,  0x1A0}, // Down
    {0x2D,  0x152,  0x152,  0x192,  0x1A2}, // Insert
    {0x2E,  0x153,  0x153,  0x193,  0x1A3}, // Delete
    {0x60,  0x030,  0x152,  0x192,   none}, // Keypad 0
    {0x61,  0x031,  0x14F,  0x175,   none}, // Keypad 1
    {0x62,  0x032,  0x150,  0x191,   none}, // Keypad 2
    {0x63,  0x033,  0x151,  0x176,   none}, // Keypad 3
    {0x64,  0x034,  0x14B,  0x173,   none}, // Keypad 4
    {0x65,  0x035,  0x14C,  0x18F,   none}, // Keypad 5
    {0x66,  0x036,  0x14D,  0x174,   none}, // Keypad 6
    {0x67,  0x037,  0x147,  0x177,   none}, // Keypad 7
    {0x68,  0x038,  0x148,  0x18D,   none}, // Keypad 8
    {0x69,  0x039,  0x149,  0x184,   none}, // Keypad 9
    {0x6A,  0x02A,  0x02A,  0x196,  0x137}, // Keypad *
    {0x6B,  0x02B,  0x02B,  0x190,  0x14E}, // Keypad +
    {0x6D,  0x02D,  0x02D,  0x18E,  0x14A}, // Keypad -
    {0x6E,  0x02E,  0x02E,  0x153,  0x193}, // Keypad .
    {0x6F,  0x02F,  0x02F,  0x195,  0x1A4}, // Keypad /
    {0x70,  0x13B,  0x154,  0x15E,  0x168}, // F1
    {0x71,  0x13C,  0x155,  0x15F,  0x169}, // F2
    {0x72,  0x13D,  0x156,  0x160,  0x16A}, // F3
    {0x73,  0x13E,  0x157,  0x161,  0x16B}, // F4
    {0x74,  0x13F,  0x158,  0x162,  0x16C}, // F5
    {0x75,  0x140,  0x159,  0x163,  0x16D}, // F6
    {0x76,  0x141,  0x15A,  0x164,  0x16E}, // F7
    {0x77,  0x142,  0x15B,  0x165,  0x16F}, // F8
    {0x78,  0x143,  0x15C,  0x166,  0x170}, // F9
    {0x79,  0x144,  0x15D,  0x167,  0x171}, // F10
    {0x7A,  0x185,  0x187,  0x189,  0x18B}, // F11
    {0x7B,  0x186,  0x188,  0x18A,  0x18C}, // F12
    {0xBA,  0x03B,  0x03A,   none,  0x127}, // ; :
    {0xBB,  0x03D,  0x02B,   none,  0x183}, // = +
    {0xBC,  0x02C,  0x03C,   none,  0x133}, // , <
    {0xBD,  0x02D,  0x05F,  0x01F,  0x182}, // - _
    {0xBE,  0x02E,  0x03E,   none,  0x134}, // . >
    {0xBF,  0x02F,  0x03F,   none,  0x135}, // / ?
    {0xC0,  0x060,  0x07E,   none,  0x129}, // ` ~
    {0xDB,  0x05B,  0x07B,  0x01B,  0x11A}, // [ {
    {0xDC,  0x05C,  0x07C,  0x01C,  0x12B}, // \ |
    {0xDD,  0x05D,  0x07D,  0x01D,  0x11B}, // ] }
    {0xDE,  0x027,  0x022,   none,  0x128}, // ' "
};
// clang-format on

TEST(key_table, every_key_gives_its_documented_value_in_every_state)
{
    const std::vector<documented_key>& rows = documented_table;
    // The table holds these keys and no others: as many rows before its end row.
    std::size_t tabled = 0;
    // Counts up to the end row, which is the sole bound of this walk; a table without it would be
    // read past its end.
    while (console::kbdtab[tabled].vk != console::end_of_table) {
        ++tabled;
    }
    // The documented keys are all different and each must give its values below, so each needs a
    // row of its own. With equal counts there is no room for an extra row or a repeated one.
    EXPECT_EQ(tabled, rows.size());
    // No key has 0x23 in its normal column, so a key that wrongly passed the reported character on
    // in that state would stand out.
    constexpr char reported = '#';
    for (const documented_key& row : rows) {
        // Pairs each column with a modifier state that selects it. The left-hand Ctrl and Alt
        // stand for their columns here; the right-hand ones appear in the suites above.
        const std::pair<DWORD, int> states[] = {
            {0, row.normal}, {shift, row.shift}, {lctrl, row.ctrl}, {lalt, row.alt}};
        for (const auto& [state, value] : states) {
            // A new fake for each key and state, so that an Enter left unread in one round is not
            // there in the next.
            fake_platform fake;
            // Enter after it ends the wait when the key gives nothing.
            fake.console.events = {key_down(row.vk, state, reported), key_down(0x0D)};
            console::startup();
            const int code = console::getch();
            // Names the failing combination in decimal, unlike the table: Up without a modifier
            // reads "38 in state 0", which is the row 0x26.
            const std::string where = std::to_string(row.vk) + " in state " + std::to_string(state);
            if (value == letter) {
                EXPECT_EQ(code, reported) << where;
            } else if (value == none) {
                EXPECT_EQ(code, 0x0D) << where;
            } else if (value >= 0x100) {
                EXPECT_EQ(code, 0) << where;
                // Takes the low part of the value, for F1 0x13B - 0x100 = 0x3B, and at the same
                // time uses up the pending code before the next state is tried.
                EXPECT_EQ(console::getch(), value - 0x100) << where;
            } else {
                EXPECT_EQ(code, value) << where;
            }
        }
    }
}

} // namespace
