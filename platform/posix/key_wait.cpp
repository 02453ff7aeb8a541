// The key events of the console input, decoded from what the terminal sends, a byte at a
// time as the key wait reads them.

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/posix/blocking.h"
#include "platform/posix/handle.h"
#include "platform/posix/key_timing.h"
#include "platform/posix/key_wait.h"
#include "platform/posix/keys.h"
#include "platform/posix/terminal.h"

using stand_in::fd_of;

// The decoder reports the modifiers as the console's control-key state.
static_assert(stand_in::modifier::shift == SHIFT_PRESSED);
static_assert(stand_in::modifier::ctrl == LEFT_CTRL_PRESSED);
static_assert(stand_in::modifier::alt == LEFT_ALT_PRESSED);

namespace {

// Only the key wait's own bytes wait for the rest of a key.
constexpr int rest_of_a_key_ms = static_cast<int>(stand_in::rest_of_a_key.count());
constexpr int foreground_look_ms = static_cast<int>(stand_in::foreground_look.count());

// What the key wait has read of the terminal and no key event has taken yet, and how many of
// the bytes still unread were there when it began: typed while the term was computed.
struct key_wait {
    stand_in::typed_keys typed;
    std::size_t typed_ahead = 0;
    bool from_lines = false; // the terminal still gathers lines: those typed ahead
};

key_wait waiting;

} // namespace

bool stand_in::key_reads_begin(int fd, DWORD mode)
{
    if (!stand_in::terminal::set_mode(mode)) {
        return false;
    }
    waiting.typed_ahead = stand_in::unread(fd);
    waiting.from_lines = stand_in::terminal::key_wait_reads_lines();
    return true;
}

namespace {

// Until the terminal has a byte for the wait, or will have none, or the process's group has
// lost the terminal. The read that follows checks the group again: in the background it
// stops the process, or fails once no shell can bring it back, and leaves a key typed for
// the shell to the shell.
void await_a_byte(int fd)
{
    while (stand_in::terminal::still_in_foreground() &&
           stand_in::wait_for(fd, POLLIN, foreground_look_ms) == 0) {
    }
}

// Reads one byte more of what the terminal sends, as its key sent it, blocking until it comes.
// A byte at a time, so that what was typed after the key stays in the terminal for whoever
// reads it next.
bool read_byte(int fd)
{
    // Past the lines typed ahead, the rest comes raw.
    if (waiting.from_lines && waiting.typed_ahead == 0 &&
        !stand_in::key_reads_begin(fd, stand_in::terminal::mode())) {
        return false;
    }
    const std::span<std::uint8_t> space = waiting.typed.space();
    ssize_t n;
    do {
        await_a_byte(fd);
        n = read(fd, space.data(), 1);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        return false;
    }
    space[0] = stand_in::terminal::as_sent(space[0]);
    waiting.typed.added(static_cast<std::size_t>(n));
    if (waiting.typed_ahead > 0) {
        --waiting.typed_ahead;
    }
    return true;
}

// Whether the terminal has sent more with the byte just read, which may still belong to its
// key. Among keys typed ahead of the wait only the key's own bytes tell (typed_keys::
// may_grow_as_typed). Otherwise what came with the byte is there by now, unless the key comes
// in pieces: after a byte that may begin a longer key, an Esc or the first bytes of a
// character, the rest gets a moment to come.
bool more_sent(int fd)
{
    const std::size_t unread = stand_in::unread(fd);
    // A stop may have let another reader take some of them.
    waiting.typed_ahead = std::min(waiting.typed_ahead, unread);
    if (waiting.typed_ahead > 0) {
        return waiting.typed.may_grow_as_typed();
    }
    if (unread > 0) {
        return true;
    }
    return waiting.typed.may_grow() &&
           (stand_in::wait_for(fd, POLLIN, rest_of_a_key_ms) & POLLIN) != 0;
}

} // namespace

BOOL ReadConsoleInputA(HANDLE console, INPUT_RECORD* records, DWORD size, DWORD* got)
{
    *got = 0;
    if (size == 0) {
        return TRUE;
    }
    stand_in::key_event key{};
    const int fd = fd_of(console);
    for (bool more = false; !waiting.typed.next(key, more); more = more_sent(fd)) {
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
