#include "console/getch.h"

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "console/kbdtab.h"
#include "platform/winapi.h"

namespace console {
namespace {

HANDLE conin = INVALID_HANDLE_VALUE;
HANDLE conout = INVALID_HANDLE_VALUE;
std::optional<std::uint8_t> pending_extended; // for the next call, without a read

HANDLE open_device(const char* name)
{
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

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
int read_key()
{
    for (;;) {
        INPUT_RECORD event;
        DWORD got = 0;
        if (!ReadConsoleInputA(conin, &event, 1, &got)) {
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
            pending_extended = static_cast<std::uint8_t>(value & 0xFF);
            return 0;
        }
        return value;
    }
}

} // namespace

void open_console()
{
    pending_extended.reset();
    conin = open_device("CONIN$");
    conout = open_device("CONOUT$");
}

void close_console()
{
    // Only what opened: closing the invalid handle is itself an error on Windows.
    for (HANDLE handle : {conin, conout}) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    conin = conout = INVALID_HANDLE_VALUE;
}

int getch()
{
    if (pending_extended) {
        const std::uint8_t code = *pending_extended;
        pending_extended.reset();
        return code;
    }
    DWORD saved = 0;
    if (!GetConsoleMode(conin, &saved)) {
        return getch_failed;
    }
    // No processed input: Ctrl+C is a key here like any other.
    if (!SetConsoleMode(conin, 0)) {
        return getch_failed;
    }
    const int key = read_key();
    if (!SetConsoleMode(conin, saved)) {
        return getch_failed;
    }
    return key;
}

} // namespace console
