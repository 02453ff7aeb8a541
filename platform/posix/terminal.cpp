#include "platform/posix/terminal.h"

#include <cstring>
#include <optional>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/blocking.h"
#include "platform/posix/signals.h"

namespace stand_in::terminal {
namespace {

// What the read under way needs of the terminal: nothing, a line that Enter ends, or one key.
enum class need { as_found, line, key };

// What the terminal is taken for: a line, the key wait's lines typed ahead, read as the
// terminal gathered them so that those after the key stay lines of their own, or one raw key.
enum class moment { line, lines_typed_ahead, key };

// The settings found and those a moment took the terminal with: kept while they are on the
// terminal, or while a shell holds them for a stopped job to give back with fg.
struct taken {
    moment m;
    termios found;
    termios set;
};

// The signal handlers read this too, and write what records the terminal's settings: once
// they are in, every field is written only while every signal is held.
struct console_terminal {
    int fd = -1;     // the console input's descriptor
    pid_t group = 0; // the process's own group, which no other process changes
    DWORD mode = 0;  // the console input mode, as the layer sees it
    need needed = need::as_found;
    std::optional<taken> on_terminal;
};

console_terminal term;

bool same(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

bool reads_lines(const termios& t)
{
    return (t.c_lflag & ICANON) != 0;
}

// A console reads a line with line input whatever mode a program that ran before left it
// in, and so does this one, even if such a program left the terminal raw.
DWORD mode_of(const termios& t)
{
    return ((t.c_lflag & ISIG) ? ENABLE_PROCESSED_INPUT : 0) | ENABLE_LINE_INPUT |
           ((t.c_lflag & ECHO) ? ENABLE_ECHO_INPUT : 0);
}

// The settings `found`, changed only as far as moment `m` needs in console input `mode`.
termios settings_for(moment m, const termios& found, DWORD mode)
{
    termios t = found;
    switch (m) {
    case moment::line:
        if (!reads_lines(found)) {
            // Left raw, the terminal may neither turn Enter into a line's end nor keep it:
            // the line ends with Enter all the same.
            t.c_lflag |= ICANON;
            t.c_iflag = (t.c_iflag | ICRNL) & ~IGNCR;
        }
        return t;
    case moment::lines_typed_ahead:
        return t;
    case moment::key:
        break;
    }
    // Every key arrives as typed: Ctrl+V as itself rather than quoting the next key, Ctrl+S
    // and Ctrl+Q as keys rather than flow control. The input translation stays the user's, so
    // that what is typed after the key reaches the next reader as its settings make it;
    // as_sent() undoes it for the key. Every read waits for one byte at least, with no timer,
    // whatever the terminal had.
    t.c_lflag &= ~(ICANON | IEXTEN);
    t.c_iflag &= ~IXON;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (mode & ENABLE_PROCESSED_INPUT) {
        t.c_lflag |= ISIG;
    } else {
        t.c_lflag &= ~ISIG;
    }
    if (mode & ENABLE_ECHO_INPUT) {
        t.c_lflag |= ECHO;
    } else {
        t.c_lflag &= ~(ECHO | ECHONL);
    }
    return t;
}

// The moment that need `n` takes the terminal for from the settings `found`: the key wait
// reads the lines typed ahead of it as they are, where the terminal gathers them.
moment moment_for(need n, const termios& found)
{
    if (n == need::line) {
        return moment::line;
    }
    return reads_lines(found) && unread(term.fd) > 0 ? moment::lines_typed_ahead : moment::key;
}

bool in_foreground()
{
    return tcgetpgrp(term.fd) == term.group;
}

void put_back();
void take_again();

// The one step that changes the terminal, run with every signal held: from what it holds to
// what `n` needs. Only a process in the foreground takes the terminal; in the background its
// read stops it until fg, and the handler of that stop takes it then. False when the
// terminal can't be read or set.
bool apply(need n)
{
    // Settings that changed nothing leave nothing to put back.
    if (term.on_terminal && same(term.on_terminal->found, term.on_terminal->set)) {
        term.on_terminal.reset();
    }
    if (term.fd < 0 || (!term.on_terminal && n == need::as_found)) {
        return true;
    }
    termios now;
    if (tcgetattr(term.fd, &now) != 0) {
        return false;
    }
    if (term.on_terminal) {
        const taken t = *term.on_terminal;
        if (!same(now, t.set)) {
            // Another program has set the terminal since. In the background the shell holds
            // it, as it likes it: stopped by SIGSTOP, the process could put nothing back, and
            // a shell gives the job its settings again with fg. In the foreground, what the
            // other program set is what the process found.
            if (!in_foreground()) {
                return true;
            }
            term.on_terminal.reset();
        } else if (n != need::as_found && (n == need::line) == (t.m == moment::line) &&
                   in_foreground()) {
            // Still taken for the same read: a key wait raw once stays so.
            return true;
        } else {
            if (tcsetattr(term.fd, TCSANOW, &t.found) != 0) {
                return false;
            }
            term.on_terminal.reset();
            now = t.found;
        }
    }
    if (n == need::as_found) {
        return true;
    }
    // In the background the settings are the shell's, or another job's: those to take are
    // the ones the process finds in the foreground, after the stop for its read.
    if (!in_foreground()) {
        signals::install_handlers({put_back, take_again});
        return true;
    }
    const moment m = moment_for(n, now);
    const termios set = settings_for(m, now, term.mode);
    if (!same(set, now)) {
        // From here on a signal may find the terminal changed.
        signals::install_handlers({put_back, take_again});
        // TCSANOW: what was typed ahead stays to be read.
        if (tcsetattr(term.fd, TCSANOW, &set) != 0) {
            return false;
        }
    }
    term.on_terminal = taken{m, now, set};
    return true;
}

// From a signal handler, before the process ends or stops.
void put_back()
{
    apply(need::as_found);
}

// From a signal handler, once the process goes on: a stop it had no hand in (SIGSTOP) left
// the terminal to a shell that may have set it for itself.
void take_again()
{
    apply(term.needed);
}

bool needs(need n)
{
    // Until the first change no handler is in, and nothing is to be put back.
    if (!signals::handlers_installed() && n == need::as_found) {
        term.needed = n;
        term.on_terminal.reset();
        return true;
    }
    const signals::hold_back signals_held_back;
    term.needed = n;
    return apply(n);
}

} // namespace

void open(int fd)
{
    termios t;
    if (term.fd >= 0 || tcgetattr(fd, &t) != 0) {
        return;
    }
    // The handlers stay in once a console before this one took the terminal.
    const signals::hold_back_once_installed signals_held_back;
    term.fd = fd;
    term.group = getpgrp();
    term.mode = mode_of(t);
}

void close()
{
    const signals::hold_back_once_installed signals_held_back;
    term.needed = need::as_found;
    apply(need::as_found);
    term = {};
}

bool is_console(int fd)
{
    return fd >= 0 && fd == term.fd;
}

bool is_open()
{
    return term.fd >= 0;
}

DWORD mode()
{
    return term.mode;
}

bool set_mode(DWORD mode)
{
    const signals::hold_back signals_held_back;
    const DWORD before = term.mode;
    term.mode = mode;
    term.needed = (mode & ENABLE_LINE_INPUT) ? need::as_found : need::key;
    if (apply(term.needed)) {
        return true;
    }
    term.mode = before;
    return false;
}

bool line_read_begins()
{
    return needs(need::line);
}

bool line_read_ends()
{
    return needs(need::as_found);
}

bool gathers_lines()
{
    termios now;
    return tcgetattr(term.fd, &now) == 0 && reads_lines(now);
}

bool still_in_foreground()
{
    if (in_foreground()) {
        return true;
    }
    // The wait still needs the terminal raw, and takes it again once it is in the foreground.
    const signals::hold_back signals_held_back;
    apply(need::as_found);
    return false;
}

bool key_wait_reads_lines()
{
    const signals::hold_back_once_installed signals_held_back;
    return term.on_terminal && term.on_terminal->m == moment::lines_typed_ahead;
}

termios settings()
{
    const signals::hold_back_once_installed signals_held_back;
    if (term.on_terminal) {
        return term.on_terminal->set;
    }
    termios now{};
    tcgetattr(term.fd, &now);
    return now;
}

std::uint8_t as_sent(std::uint8_t byte)
{
    const tcflag_t in = settings().c_iflag;
    const bool enter_arrives = (in & IGNCR) == 0;
    const std::uint8_t enter = (in & ICRNL) ? '\n' : '\r';
    const std::uint8_t line_feed = (in & INLCR) ? '\r' : '\n';
    if (enter_arrives && byte == enter) {
        return '\r';
    }
    return byte == line_feed ? '\n' : byte;
}

} // namespace stand_in::terminal
