#include "platform/posix/terminal.h"

#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/blocking.h"
#include "platform/posix/signals.h"

namespace stand_in::terminal {
namespace {

// What the read under way needs of the terminal: nothing, a line that Enter ends, or one raw
// key.
enum class moment { as_found, line, key_wait };

// The signal handlers read this too, and write what records the terminal's settings: once
// they are in, those fields are touched only while every signal is held, and the others
// written only then.
struct console_terminal {
    int fd = -1;                   // the console input's descriptor
    pid_t group = 0;               // the process's own group, which no other process changes
    bool stdin_is_console = false; // the console layer never replaces standard input
    DWORD mode = 0;                // the console input mode, as the layer sees it
    moment needed = moment::as_found;
    // What the terminal was last taken for: the settings found then and those set. Until
    // `changed` is cleared, `found` is what goes back.
    moment taken_for = moment::as_found;
    termios found{};
    termios set{};
    bool changed = false;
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

// The settings `found`, changed only as far as moment `m` needs.
termios settings_for(moment m, const termios& found)
{
    termios t = found;
    if (m == moment::line) {
        if (!reads_lines(found)) {
            // Left raw, the terminal may neither turn Enter into a line's end nor keep it:
            // the line ends with Enter all the same.
            t.c_lflag |= ICANON;
            t.c_iflag = (t.c_iflag | ICRNL) & ~IGNCR;
        }
        return t;
    }
    // Lines typed ahead are read as the terminal gathered them, so that those after the key
    // stay lines of their own: a change of line input would join them into one.
    if (reads_lines(found) && unread(term.fd) > 0) {
        return t;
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
    if (term.mode & ENABLE_PROCESSED_INPUT) {
        t.c_lflag |= ISIG;
    } else {
        t.c_lflag &= ~ISIG;
    }
    if (term.mode & ENABLE_ECHO_INPUT) {
        t.c_lflag |= ECHO;
    } else {
        t.c_lflag &= ~(ECHO | ECHONL);
    }
    return t;
}

bool in_foreground()
{
    return tcgetpgrp(term.fd) == term.group;
}

void put_back();
void take_again();

// The one step that changes the terminal, run with every signal held: from what it holds to
// what `m` needs. Only a process in the foreground takes the terminal; in the background its
// read stops it until fg, and the handler of that stop takes it then. False when the
// terminal can't be read or set.
bool apply(moment m)
{
    if (term.fd < 0 || (!term.changed && m == moment::as_found)) {
        return true;
    }
    termios now;
    if (tcgetattr(term.fd, &now) != 0) {
        return false;
    }
    if (term.changed) {
        if (!same(now, term.set)) {
            // Another program has set the terminal since. In the background the shell holds
            // it, as it likes it: stopped by SIGSTOP, the process could put nothing back, and
            // a shell gives the job its settings again with fg. In the foreground, what the
            // other program set is what the process found.
            if (!in_foreground()) {
                return true;
            }
            term.changed = false;
        } else if (m == term.taken_for && in_foreground()) {
            return true;
        } else {
            if (tcsetattr(term.fd, TCSANOW, &term.found) != 0) {
                return false;
            }
            term.changed = false;
            now = term.found;
        }
    }
    if (m == moment::as_found) {
        return true;
    }
    // In the background the settings are the shell's, or another job's: those to take are
    // the ones the process finds in the foreground, after the stop for its read.
    if (!in_foreground()) {
        signals::install_handlers({put_back, take_again});
        return true;
    }
    const termios set = settings_for(m, now);
    if (!same(set, now)) {
        // From here on a signal may find the terminal changed.
        signals::install_handlers({put_back, take_again});
        // TCSANOW: what was typed ahead stays to be read.
        if (tcsetattr(term.fd, TCSANOW, &set) != 0) {
            return false;
        }
        term.changed = true;
    }
    term.found = now;
    term.set = set;
    term.taken_for = m;
    return true;
}

// From a signal handler, before the process ends or stops.
void put_back()
{
    apply(moment::as_found);
}

// From a signal handler, once the process goes on: a stop it had no hand in (SIGSTOP) left
// the terminal to a shell that may have set it for itself.
void take_again()
{
    apply(term.needed);
}

bool need(moment m)
{
    // Until the first change no handler is in, and nothing is to be put back.
    if (!signals::handlers_installed() && m == moment::as_found) {
        term.needed = m;
        return true;
    }
    const signals::hold_back signals_held_back;
    term.needed = m;
    return apply(m);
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
    // Only the process's controlling terminal tells it its foreground group: asked of any
    // other file, terminal or not, tcgetpgrp fails with ENOTTY.
    term.stdin_is_console = tcgetpgrp(STDIN_FILENO) != -1;
}

void close()
{
    const signals::hold_back_once_installed signals_held_back;
    term.needed = moment::as_found;
    apply(moment::as_found);
    term = {};
}

bool is_console(int fd)
{
    return fd >= 0 && fd == term.fd;
}

bool is_console_terminal(int fd)
{
    if (fd == STDIN_FILENO) {
        return term.stdin_is_console;
    }
    return term.fd >= 0 && tcgetpgrp(fd) != -1;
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
    term.needed = (mode & ENABLE_LINE_INPUT) ? moment::as_found : moment::key_wait;
    if (apply(term.needed)) {
        return true;
    }
    term.mode = before;
    return false;
}

void line_read_begins()
{
    need(moment::line);
}

void line_read_ends()
{
    need(moment::as_found);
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
    apply(moment::as_found);
    return false;
}

bool key_wait_reads_lines()
{
    return reads_lines(settings());
}

termios settings()
{
    const signals::hold_back_once_installed signals_held_back;
    return term.set;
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
