// The console input calls over the controlling terminal.
//
// Input modes map to the terminal's flags: processed input to signals (with flow control,
// CR-to-LF translation and the extended characters), line input to canonical input, echo
// to echo. Mode 0 is raw input. While the terminal is in a mode other than the one last
// read, SIGTERM, SIGHUP, SIGQUIT and SIGINT put the settings that were read back before the
// process dies of them; a signal that was ignored or handled before stays as it was.

#include <array>
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/handle.h"
#include "platform/posix/keys.h"

using stand_in::fd_of;

namespace {

constexpr std::array<int, 4> fatal_signals = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

struct saved_terminal {
    int fd = -1;
    termios settings{};
};

// The settings that GetConsoleMode read last; the signal handler puts them back.
saved_terminal saved;
std::array<struct sigaction, fatal_signals.size()> handlers_before;
std::array<bool, fatal_signals.size()> guarding{};
bool guarded = false;

stand_in::typed_keys typed;

DWORD mode_of(const termios& t)
{
    return ((t.c_lflag & ISIG) ? ENABLE_PROCESSED_INPUT : 0) |
           ((t.c_lflag & ICANON) ? ENABLE_LINE_INPUT : 0) |
           ((t.c_lflag & ECHO) ? ENABLE_ECHO_INPUT : 0);
}

void with_mode(termios& t, DWORD mode)
{
    if (mode & ENABLE_PROCESSED_INPUT) {
        t.c_lflag |= ISIG | IEXTEN;
        t.c_iflag |= IXON | ICRNL;
    } else {
        t.c_lflag &= ~(ISIG | IEXTEN);
        t.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
    }
    if (mode & ENABLE_LINE_INPUT) {
        t.c_lflag |= ICANON;
    } else {
        t.c_lflag &= ~ICANON;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    }
    if (mode & ENABLE_ECHO_INPUT) {
        t.c_lflag |= ECHO;
    } else {
        t.c_lflag &= ~ECHO;
    }
}

extern "C" void restore_and_die(int signal)
{
    tcsetattr(saved.fd, TCSANOW, &saved.settings);
    // The handler ran once and the default action is back: dying of the signal follows.
    raise(signal);
}

void guard(bool on)
{
    if (on == guarded) {
        return;
    }
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        if (on) {
            sigaction(fatal_signals[i], nullptr, &handlers_before[i]);
            guarding[i] = handlers_before[i].sa_handler == SIG_DFL;
            if (guarding[i]) {
                struct sigaction action {};
                action.sa_handler = restore_and_die;
                action.sa_flags = SA_RESETHAND;
                sigemptyset(&action.sa_mask);
                sigaction(fatal_signals[i], &action, nullptr);
            }
        } else if (guarding[i]) {
            sigaction(fatal_signals[i], &handlers_before[i], nullptr);
        }
    }
    guarded = on;
}

// Reads more of what the terminal sends, blocking until some comes.
bool read_more(int fd)
{
    const std::span<std::uint8_t> space = typed.space();
    ssize_t n;
    do {
        n = read(fd, space.data(), space.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        return false;
    }
    typed.added(static_cast<std::size_t>(n));
    return true;
}

} // namespace

BOOL GetConsoleMode(HANDLE console, DWORD* mode)
{
    termios t;
    if (tcgetattr(fd_of(console), &t) != 0) {
        return FALSE;
    }
    saved = {fd_of(console), t};
    *mode = mode_of(t);
    return TRUE;
}

BOOL SetConsoleMode(HANDLE console, DWORD mode)
{
    const int fd = fd_of(console);
    termios t;
    if (tcgetattr(fd, &t) != 0) {
        return FALSE;
    }
    // The mode that was read comes back as exactly the settings that were read.
    const bool restoring = fd == saved.fd && mode == mode_of(saved.settings);
    if (restoring) {
        t = saved.settings;
    } else {
        with_mode(t, mode);
        guard(fd == saved.fd);
    }
    // TCSANOW: what was typed ahead stays to be read.
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        return FALSE;
    }
    if (restoring) {
        guard(false);
    }
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE console, INPUT_RECORD* records, DWORD size, DWORD* got)
{
    *got = 0;
    if (size == 0) {
        return TRUE;
    }
    stand_in::key_event key{};
    while (!typed.next(key)) {
        if (!read_more(fd_of(console))) {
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
