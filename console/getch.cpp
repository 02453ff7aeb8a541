#include "console/getch.h"

#include <cstdint>

#include "console/console_devices.h"
#include "console/kbdtab.h"
#include "platform/winapi.h"

namespace console {
namespace {

// The key's value in the state the event reports; first match wins.
std::int32_t value_of(const key_row& row, const KEY_EVENT_RECORD& key)
{
    const DWORD state = key.dwControlKeyState;
    if ((state & (RIGHT_ALT_PRESSED | LEFT_ALT_PRESSED)) != 0) {
        return row.alt;
    }
    if ((state & (RIGHT_CTRL_PRESSED | LEFT_CTRL_PRESSED)) != 0) {
        return row.ctrl;
    }
    if ((state & SHIFT_PRESSED) != 0) {
        return row.shift;
    }
    // A letter gives what the layout and Caps Lock make of it.
    if (row.vk >= 'A' && row.vk <= 'Z') {
        return static_cast<std::uint8_t>(key.uChar.AsciiChar);
    }
    return row.normal;
}

// Reads events until a key press yields a value.
int read_key(detail::console_devices& devices)
{
    for (;;) {
        INPUT_RECORD event;
        DWORD got = 0;
        if (!ReadConsoleInputA(devices.conin, &event, 1, &got)) {
            return getch_failed;
        }
        if (got != 1 || event.EventType != KEY_EVENT || !event.Event.KeyEvent.bKeyDown) {
            continue;
        }
        const key_row* row = find_key(event.Event.KeyEvent.wVirtualKeyCode);
        const std::int32_t value = row ? value_of(*row, event.Event.KeyEvent) : none;
        if (value == none) {
            continue;
        }
        if (value >= extended) {
            devices.pending_extended = static_cast<std::uint8_t>(value - extended);
            return 0;
        }
        return value;
    }
}

} // namespace

int getch()
{
    detail::console_devices& devices = detail::devices();
    if (devices.pending_extended) {
        const std::uint8_t code = *devices.pending_extended;
        devices.pending_extended.reset();
        return code;
    }
    DWORD saved = 0;
    if (!GetConsoleMode(devices.conin, &saved)) {
        return getch_failed;
    }
    // No processed input: Ctrl+C is a key here like any other.
    if (!SetConsoleMode(devices.conin, 0)) {
        return getch_failed;
    }
    const int key = read_key(devices);
    if (!SetConsoleMode(devices.conin, saved)) {
        return getch_failed;
    }
    return key;
}

} // namespace console
