#include "platform/posix/terminal.h"

#include <cerrno>
#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/arrivals.h"
#include "platform/posix/signals.h"

namespace stand_in::terminal {
namespace {

// What the terminal is set for: the user's own use, a line read, the keys typed while no line
// is due (for the key wait, unechoed), or the key wait itself.
enum class moment { as_found, line, quiet, key_wait };

// Signal handlers read this too: it changes only while the signals are held.
struct console_terminal {
    int fd = -1;                   // the console input's descriptor
    termios at_start{};            // the user's settings, put back on every way out
    bool settled = false;          // at_start was read in the foreground
    DWORD mode = 0;                // the console input mode, as the layer sees it
    bool stdin_is_console = false; // the console layer never replaces standard input
    bool line_due = false;         // a line is read, or due to be read, from the terminal
    termios wanted{};              // what the mode and the moment call for, as last set
    bool changed = false;          // the terminal holds something other than the settings at start
    moment set_for = moment::as_found;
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

// The settings at start, changed only where `mode` differs from what they give.
termios settings_for(DWORD mode, bool line_due)
{
    termios t = term.at_start;
    if (line_due && mode == mode_of(t) && reads_lines(t)) {
        return t;
    }
    if (!line_due) {
        mode &= ENABLE_PROCESSED_INPUT;
    }
    // Ctrl+S and Ctrl+Q are keys too, not flow control, whenever a key typed is for the key
    // wait: the only output until then is the term.
    if (!line_due || !(mode & ENABLE_PROCESSED_INPUT)) {
        t.c_iflag &= ~IXON;
    }
    if (mode & ENABLE_PROCESSED_INPUT) {
        t.c_lflag |= ISIG;
    } else {
        t.c_lflag &= ~ISIG;
    }
    if (mode & ENABLE_LINE_INPUT) {
        t.c_lflag |= ICANON;
        // Left raw, the terminal may neither turn Enter into a line's end nor keep it: the
        // line ends with Enter all the same.
        if (!reads_lines(term.at_start)) {
            t.c_iflag = (t.c_iflag | ICRNL) & ~IGNCR;
        }
    } else {
        // Every key arrives as typed: Ctrl+V as itself rather than quoting the next key.
        // The input translation stays the user's, so that what is typed ahead reaches the
        // next reader as its settings make it; as_sent() undoes it for the key wait. Every
        // read waits for one byte at least, with no timer, whatever the terminal had.
        t.c_lflag &= ~(ICANON | IEXTEN);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    }
    if (mode & ENABLE_ECHO_INPUT) {
        t.c_lflag |= ECHO;
    } else {
        t.c_lflag &= ~(ECHO | ECHONL);
    }
    return t;
}

// The terminal holds what was last set, unless a stop has put the settings at start back.
bool holds_wanted()
{
    return term.changed == !same(term.wanted, term.at_start);
}

// Only the process's controlling terminal tells it its foreground group: asked of any other
// file, terminal or not, tcgetpgrp fails with ENOTTY. The terminal's session would tell the
// same, but qemu-user hands back no session id.
bool is_controlling_terminal(int fd)
{
    return tcgetpgrp(fd) != -1;
}

bool in_foreground()
{
    return tcgetpgrp(term.fd) == getpgrp();
}

// A job started in the background found the terminal as its shell uses it, or as another
// program set it, raw for its own key wait; the settings that are the user's are the ones
// the shell gives the job in the foreground. The mode follows them unless the layer has set
// another: the key wait's, which has no line input, is never the mode at start.
void settle()
{
    termios t;
    if (term.settled || term.changed || !in_foreground() || tcgetattr(term.fd, &t) != 0) {
        return;
    }
    if (term.mode == mode_of(term.at_start)) {
        term.mode = mode_of(t);
    }
    term.at_start = t;
    term.wanted = t;
    term.settled = true;
}

bool holds(const termios& t)
{
    return same(t, term.wanted) && holds_wanted();
}

moment now()
{
    if (term.line_due) {
        return moment::line;
    }
    return (term.mode & ENABLE_LINE_INPUT) ? moment::quiet : moment::key_wait;
}

// The terminal is set for `m`: keys typed while no line is due are noted as they arrive, and
// handed to the key wait when it begins.
void set_for(moment m)
{
    if (m == term.set_for) {
        return;
    }
    term.set_for = m;
    if (m == moment::quiet) {
        arrivals::note(term.fd);
    } else if (m == moment::key_wait) {
        arrivals::hand_over();
    } else {
        arrivals::forget();
    }
}

// In the background the keyboard is the shell's, and so are the keys typed while no line is
// due: the terminal is left to it then. Only a line read or the key wait needs it there, and
// stops the job as any job that needs its terminal.
bool left_to_the_shell()
{
    return now() == moment::quiet && !term.settled && !in_foreground();
}

void put_back()
{
    // Stopped or gone, the process leaves what the terminal holds to the next reader.
    set_for(moment::as_found);
    if (term.changed && tcsetattr(term.fd, TCSANOW, &term.at_start) == 0) {
        term.changed = false;
    }
}

// A continued process can't know what happened while it was stopped: a stop it had no hand
// in (SIGSTOP) left the terminal to a shell that may have set it for itself. So it looks at
// the terminal. Only in the foreground: a job put in the background leaves it to the shell.
void take_again()
{
    if (term.fd < 0) {
        return;
    }
    settle();
    if (!in_foreground()) {
        return;
    }
    const termios t = settings_for(term.mode, term.line_due);
    termios found;
    if (term.set_for == now() && tcgetattr(term.fd, &found) == 0 && same(found, t)) {
        return;
    }
    if (tcsetattr(term.fd, TCSANOW, &t) == 0) {
        term.wanted = t;
        term.changed = !same(t, term.at_start);
        // Whatever was noted before the stop, another reader may have taken since.
        set_for(moment::as_found);
        set_for(now());
    }
}

bool follow()
{
    // Most calls find the terminal as the moment calls for, and need hold no signals for it.
    if (term.settled && term.set_for == now() && holds(settings_for(term.mode, term.line_due))) {
        return true;
    }
    for (;;) {
        const signals::hold_back signals_held_back;
        settle();
        if (left_to_the_shell()) {
            // Brought to the foreground, it takes the terminal as it goes on.
            signals::install_handlers({put_back, take_again});
            return true;
        }
        const termios t = settings_for(term.mode, term.line_due);
        if (holds(t)) {
            set_for(now());
            return true;
        }
        // Until the first change a signal that ends the process leaves the terminal as it
        // found it, so the handlers go in only now.
        signals::install_handlers({put_back, take_again});
        // TCSANOW: what was typed ahead stays to be read. From the background the change
        // stops the process; once it goes on, the change is worked out again.
        if (tcsetattr(term.fd, TCSANOW, &t) == 0) {
            term.wanted = t;
            term.changed = !same(t, term.at_start);
            set_for(now());
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

} // namespace

void open(int fd)
{
    termios t;
    if (term.fd >= 0 || tcgetattr(fd, &t) != 0) {
        return;
    }
    term.fd = fd;
    term.at_start = t;
    arrivals::open(fd);
    // Asked of standard input, tcgetpgrp tells at once whether it is the controlling
    // terminal (is_controlling_terminal) and, if so, its foreground group.
    const pid_t stdin_group = tcgetpgrp(STDIN_FILENO);
    term.stdin_is_console = stdin_group != -1;
    term.settled = (term.stdin_is_console ? stdin_group : tcgetpgrp(fd)) == getpgrp();
    term.mode = mode_of(t);
    term.wanted = t;
    term.line_due = term.stdin_is_console;
    // Nothing is noted yet, as a line read wants: the first one needs no change for it.
    term.set_for = term.line_due ? moment::line : moment::as_found;
    follow();
}

void close()
{
    if (term.fd < 0) {
        return;
    }
    const signals::hold_back signals_held_back;
    put_back();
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
    return term.fd >= 0 && is_controlling_terminal(fd);
}

DWORD mode()
{
    return term.mode;
}

bool set_mode(DWORD mode)
{
    const DWORD before = term.mode;
    term.mode = mode;
    if (follow()) {
        return true;
    }
    term.mode = before;
    return false;
}

void line_read_begins()
{
    term.line_due = true;
    follow();
}

std::uint8_t as_sent(std::uint8_t byte)
{
    const tcflag_t in = term.wanted.c_iflag;
    const bool enter_arrives = (in & IGNCR) == 0;
    const std::uint8_t enter = (in & ICRNL) ? '\n' : '\r';
    const std::uint8_t line_feed = (in & INLCR) ? '\r' : '\n';
    if (enter_arrives && byte == enter) {
        return '\r';
    }
    return byte == line_feed ? '\n' : byte;
}

void line_read_ends()
{
    term.line_due = false;
    follow();
}

termios settings()
{
    return term.wanted;
}

} // namespace stand_in::terminal
