// The console input calls over the controlling terminal: the mode is the terminal's (see
// terminal.h), the events are decoded from what the terminal sends.

#include <cerrno>
#include <optional>
#include <poll.h>
#include <unistd.h>

#include "platform/posix/arrivals.h"
#include "platform/posix/blocking.h"
#include "platform/posix/handle.h"
#include "platform/posix/keys.h"
#include "platform/posix/terminal.h"

using stand_in::fd_of;

// The decoder reports the modifiers as the console's control-key state.
static_assert(stand_in::modifier::shift == SHIFT_PRESSED);
static_assert(stand_in::modifier::ctrl == LEFT_CTRL_PRESSED);
static_assert(stand_in::modifier::alt == LEFT_ALT_PRESSED);

namespace {

stand_in::typed_keys typed;

// How long the rest of a key may take after a byte that may begin it, over a slow link:
// about as long as full-screen programs give it. Only the key wait's own bytes wait for it.
constexpr int rest_of_a_key_ms = 100;

// Reads one byte more of what the terminal sends, as its key sent it, blocking until it comes.
// A byte at a time, so that what was typed after the key stays in the terminal for whoever
// reads it next.
bool read_byte(int fd)
{
    const std::span<std::uint8_t> space = typed.space();
    ssize_t n;
    do {
        n = read(fd, space.data(), 1);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        return false;
    }
    space[0] = stand_in::terminal::as_sent(space[0]);
    typed.added(static_cast<std::size_t>(n));
    return true;
}

// Whether the terminal has sent more with the byte just read, which may still belong to its
// key. Typed ahead of the wait, the byte's arrival tells; otherwise what came with it is
// there by now, unless the key comes in pieces: after a byte that may begin a longer key,
// an Esc or the first bytes of a character, the rest gets a moment to come.
bool more_sent(int fd)
{
    if (const std::optional<bool> in_arrival = stand_in::arrivals::took_byte()) {
        return *in_arrival;
    }
    if (stand_in::terminal::holds_unread(fd)) {
        return true;
    }
    return typed.may_grow() && (stand_in::wait_for(fd, POLLIN, rest_of_a_key_ms) & POLLIN) != 0;
}

} // namespace

BOOL GetConsoleMode(HANDLE console, DWORD* mode)
{
    if (!stand_in::terminal::is_console(fd_of(console))) {
        return FALSE;
    }
    *mode = stand_in::terminal::mode();
    return TRUE;
}

BOOL SetConsoleMode(HANDLE console, DWORD mode)
{
    if (!stand_in::terminal::is_console(fd_of(console))) {
        return FALSE;
    }
    return stand_in::terminal::set_mode(mode) ? TRUE : FALSE;
}

BOOL ReadConsoleInputA(HANDLE console, INPUT_RECORD* records, DWORD size, DWORD* got)
{
    *got = 0;
    if (size == 0) {
        return TRUE;
    }
    stand_in::key_event key{};
    const int fd = fd_of(console);
    for (bool more = false; !typed.next(key, more); more = more_sent(fd)) {
        if (!read_byte(fd)) {
            return FALSE;
        }
    }
    INPUT_RECORD& r = records[0];
    r = INPUT_RECORD{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = key.vk;
    r.Event.KeyEvent.uChar.AsciiChar = static_cast<CHAR>(key.ch);
    r.Event.KeyEvent.dwControlKeyState = key.state;
    *got = 1;
    return TRUE;
}
