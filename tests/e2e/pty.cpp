/*
 * Drives a program on a pseudo-terminal for the end-to-end tests. A session starts it on the slave
 * side, types into the master side and gathers what comes back into one growing screen text that
 * the waits search. Those waits poll terminal settings, screen text or process state until a check
 * holds, and a failed one tells what was wanted, why it gave up and what the screen held. Keys can
 * also be sent in timed pieces, with proof that each came soon enough. The last helpers find or
 * watch other processes through /proc, where there is no screen to tell of.
 */
#include "tests/e2e/pty.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tests/e2e/failure.h"
#include "tests/e2e/proc_stat.h"

namespace e2e {

termios settings_of(int fd)
{
    termios now{};
    if (tcgetattr(fd, &now) != 0) {
        fail("tcgetattr");
    }
    return now;
}

// TCSANOW changes the settings at once and drops no unread input, as TCSAFLUSH would.
void set_settings(int fd, const termios& t)
{
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        fail("tcsetattr");
    }
}

// Compared field by field, since a memcmp of whole structures would also compare padding. c_line
// and the separate speed fields take no part.
bool same(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Both flags must be clear: a terminal that still gathers lines, or still turns keys into signals,
// doesn't count.
bool raw_for_a_key(const termios& t)
{
    return (t.c_lflag & (ICANON | ISIG)) == 0;
}

int unread_of(int fd)
{
    int unread = 0;
    if (ioctl(fd, FIONREAD, &unread) != 0) {
        fail("ioctl FIONREAD");
    }
    return unread;
}

// One element for each read, so a caller can tell how the output was divided. The poll with no
// timeout keeps a blocking descriptor from holding up the test when nothing is there.
std::vector<std::string> reads_ready(int fd)
{
    std::vector<std::string> reads;
    pollfd p{fd, POLLIN, 0};
    char chunk[4096];
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        reads.emplace_back(chunk, static_cast<std::size_t>(n));
    }
    return reads;
}

std::string read_ready(int fd)
{
    std::string got;
    for (const std::string& read : reads_ready(fd)) {
        got += read;
    }
    return got;
}

// Takes off one line end at each end at most: "\r\nabc\r\n" gives "abc", while a second line end
// in a row stays.
std::string shown(const std::string& text)
{
    const std::string line_end = "\r\n";
    std::string line = text;
    if (line.starts_with(line_end)) {
        line.erase(0, line_end.size());
    }
    if (line.ends_with(line_end)) {
        line.erase(line.size() - line_end.size());
    }
    return line;
}

std::string shown_term(const std::string& value)
{
    return shown(fib_tests::label) + value;
}

// `kept` limits the characters shown, not the bytes, and leaves out the quotes and the note in the
// middle. Six carriage returns take 12 characters; with `kept` 10 each half has room for 5, so two
// fit at each end and 2 bytes are left out.
std::string escaped(std::string_view bytes, std::size_t kept)
{
    std::vector<std::string> each;
    std::size_t length = 0;
    for (const char c : bytes) {
        // Where char is signed, 0xff would be negative and index before the start of `digits`; as
        // unsigned it gives 15 and 15, shown as \xff.
        const auto byte = static_cast<unsigned char>(c);
        const char* digits = "0123456789abcdef";
        each.push_back(c == '\r'               ? "\\r"
                       : c == '\n'             ? "\\n"
                       : c == '\t'             ? "\\t"
                       : c == '\\' || c == '"' ? std::string{'\\', c}
                       : byte < 0x20 || byte >= 0x7f
                           ? std::string{'\\', 'x', digits[byte >> 4], digits[byte & 0xf]}
                           : std::string(1, c));
        length += each.back().size();
    }
    // As many whole bytes from each end as fit in half of `kept`.
    const auto fitting = [&](auto first, auto last) {
        std::size_t count = 0;
        // Stops at the first byte that doesn't fit, even if a shorter one follows, so that what is
        // shown stays an unbroken run.
        for (std::size_t room = kept / 2; first != last && first->size() <= room; ++first) {
            room -= first->size();
            ++count;
        }
        return count;
    };
    // Head and tail can't overlap: each takes at most half of `kept`, and they are cut only when
    // the whole is longer than `kept`.
    const std::size_t head = length <= kept ? each.size() : fitting(each.begin(), each.end());
    const std::size_t tail = length <= kept ? 0 : fitting(each.rbegin(), each.rend());
    std::string out = "\"";
    for (std::size_t i = 0; i < head; ++i) {
        out += each[i];
    }
    if (head < each.size()) {
        out += "\" ... (" + std::to_string(each.size() - head - tail) + " bytes left out) ... \"";
        for (std::size_t i = each.size() - tail; i < each.size(); ++i) {
            out += each[i];
        }
    }
    return out + '"';
}

namespace {

// Waits for `done`, and throws `what` when patience runs out first.
template <class Check> void await(Check done, const char* what)
{
    // This wait is given no pid, so it can't notice by itself that the program has ended; the
    // checks passed to it ask running() for that.
    if (!eventually(done)) {
        throw std::runtime_error(what);
    }
}

// The program's side of a pseudo-terminal, opened beside it to see what it holds.
class slave_of {
public:
    // O_NOCTTY keeps the opened terminal from becoming the controlling terminal of the test
    // process.
    explicit slave_of(int master)
    {
        char name[64];
        if (ptsname_r(master, name, sizeof name) != 0 ||
            (fd_ = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC)) < 0) {
            fail("the slave of a pseudo-terminal");
        }
    }
    // The destructor closes the descriptor, so a copy would close it twice.
    slave_of(const slave_of&) = delete;
    slave_of& operator=(const slave_of&) = delete;
    ~slave_of() { close(fd_); }

    // Asked of the slave, because the master's count would be of the program's output instead of
    // the typed bytes.
    bool holds_input() const { return unread_of(fd_) > 0; }

private:
    int fd_ = closed;
};

} // namespace

// Returns whether each piece after the first surely arrived within rest_of_a_key of the wait for
// it. The start of that wait can't be seen, so an earlier moment stands for it: if the program was
// last seen short of the wait at 100 ms and the piece had arrived by 130 ms, the true gap is at
// most 30 ms. False means only that this could not be shown.
bool send_in_pieces(pid_t pid, int fd, const std::vector<std::string>& pieces)
{
    // A piece that comes before the wait waits for the terminal is typed ahead of it, which
    // the wait takes by its own bytes.
    await([&] { return sleeps_polling(pid) || !running(pid); },
          "the key wait never waited for the terminal");
    const slave_of terminal(fd);
    bool in_time = true;
    // The last moment the program was seen short of its wait for the next piece: that wait
    // began later, so it runs out no sooner than rest_of_a_key after it.
    std::chrono::steady_clock::time_point short_of_the_wait;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        // Counted before the write, or a fast program could read the piece first and the count
        // would never seem to rise.
        const long long before = bytes_read_by(pid);
        const auto sending = std::chrono::steady_clock::now();
        if (write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) {
            fail("a key's piece");
        }
        // The first piece begins a key, so no wait for a rest is running yet and short_of_the_wait
        // has no value to compare with.
        if (i > 0) {
            // The program may take the piece between two looks, so bytes already read prove its
            // arrival as well as bytes still held.
            await(
                [&] {
                    return terminal.holds_input() || bytes_read_by(pid) > before || !running(pid);
                },
                "a key's piece never reached the terminal");
            in_time =
                in_time && std::chrono::steady_clock::now() - short_of_the_wait < rest_of_a_key;
        }
        // The wait for the next piece begins once this one is read, which it can't be before
        // it began to be sent. A wait that took a piece for a whole key ends without reading
        // the rest.
        short_of_the_wait = sending;
        await(
            [&] {
                // The clock is read before the state: a program found short of its wait afterwards
                // was short of it at this moment too. Read the other way round, the time could
                // fall after the wait began.
                const auto looked = std::chrono::steady_clock::now();
                if (bytes_read_by(pid) >= before + static_cast<long long>(piece.size()) ||
                    !running(pid)) {
                    return true;
                }
                short_of_the_wait = looked;
                return false;
            },
            "a key's piece was never read");
        if (i + 1 == pieces.size()) {
            break;
        }
        // Seen in its wait, the program began it after the last look that saw it short of
        // it (a wait for the next key looks the same); seen ended, it may have run out
        // between two looks.
        auto seen_short = short_of_the_wait;
        // If the program has ended, short_of_the_wait keeps its earlier value, so the next piece
        // is judged by the longer gap.
        await(
            [&] {
                const auto looked = std::chrono::steady_clock::now();
                if (sleeps_polling(pid)) {
                    short_of_the_wait = seen_short;
                    return true;
                }
                if (!running(pid)) {
                    return true;
                }
                seen_short = looked;
                return false;
            },
            "the key wait neither waited for the rest of a key nor ended");
    }
    return in_time;
}

// Returns an empty text as soon as a try was in time, or once the running test has a failure,
// which more tries would not undo. A try that leaves `in_time` untouched counts as late.
std::string late_in_every_try(const std::function<void(bool& in_time)>& try_once)
{
    constexpr int tries = 5;
    for (int i = 0; i < tries; ++i) {
        bool in_time = false;
        try_once(in_time);
        if (in_time || ::testing::Test::HasFailure()) {
            return "";
        }
    }
    return "in no try of " + std::to_string(tries) + " did the machine send a piece within " +
           std::to_string(rest_of_a_key.count()) +
           " ms of the wait for it beginning, as the program's state showed";
}

// The session holds slave_ open beside the program's own descriptors, so the terminal doesn't hang
// up when the program ends, and its last output can still be read.
console_session::console_session()
{
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        fail("openpty");
    }
}

// A program still running is killed and waited for before the terminal closes, so a test that
// stops early leaves neither a process nor a zombie of it behind.
console_session::~console_session()
{
    if (pid_ > 0 && running(pid_)) {
        send_signal(pid_, SIGKILL);
        wait(pid_);
    }
    close_fd(master_);
    close_fd(slave_);
}

// Meant for one program per session: a second start would overwrite pid_, and the destructor ends
// only the process named there.
void console_session::start(std::array<int, 3> fds, launch how)
{
    // Taken before the program runs, as it may change the settings from its first moment.
    before_ = settings();
    for (int& fd : fds) {
        fd = fd == tty ? slave_ : fd;
    }
    how.terminal = slave_;
    // Qualified, because the plain name would find this member function and not the one that
    // starts a process.
    pid_ = e2e::start(fds, how);
}

::testing::AssertionResult console_session::start_and_answer(const std::string& line,
                                                             int ignored_signal)
{
    // The line is typed only once the prompt shows, so that its echo can't land ahead of the
    // prompt. A failed wait is handed back as it is, with its message.
    start({tty, tty, tty}, {.ignored = ignored_signal});
    if (::testing::AssertionResult prompt = shows_the_prompt(); !prompt) {
        return prompt;
    }
    type(line);
    return reading_keys();
}

::testing::AssertionResult
console_session::start_and_answer_without_waiting(const std::string& line)
{
    // Returns right after typing, so the program may still be computing when the caller looks at
    // it.
    start();
    if (::testing::AssertionResult prompt = shows_the_prompt(); !prompt) {
        return prompt;
    }
    type(line);
    return ::testing::AssertionSuccess();
}

void console_session::resize(unsigned short rows, unsigned short columns)
{
    // Setting the size on the master changes it for the slave too, and the kernel sends SIGWINCH
    // to the foreground process group if it differs.
    const winsize size{rows, columns, 0, 0};
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) {
        fail("ioctl TIOCSWINSZ");
    }
}

void console_session::type(const std::string& keys)
{
    // The bytes pass through the terminal's input processing as keys would, so "\r" reaches the
    // program as a line end while ICRNL is set. A write taken only in part counts as a failure.
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        fail("write of " + std::to_string(keys.size()) + " typed bytes");
    }
}

::testing::AssertionResult console_session::until(const std::function<bool()>& check, pid_t pid,
                                                  const std::string& wanted)
{
    std::string why;
    if (eventually(check, pid, why)) {
        return ::testing::AssertionSuccess();
    }
    // Drained once more, so that the message holds output that came after the last look, or that
    // the check itself never gathered.
    drain();
    return ::testing::AssertionFailure()
           << "waited for " << wanted << ", " << why << "; the screen: " << escaped(screen_);
}

::testing::AssertionResult console_session::shows(const std::string& text)
{
    // Searches all that was gathered, so a text split over two reads is found. A text shown
    // earlier matches again unless forget() came between.
    return until(
        [&] {
            drain();
            return screen_.find(text) != std::string::npos;
        },
        pid_, "the screen to show " + escaped(text));
}

void console_session::forget()
{
    // Drained first, or output that has already arrived would later pass for new.
    drain();
    screen_.clear();
}

::testing::AssertionResult console_session::waiting_for_a_key()
{
    // Raw settings alone suffice here; the program may not have begun to wait yet, which
    // reading_keys() also asks for.
    return until([&] { return raw_for_a_key(settings()); }, pid_,
                 "the terminal raw for the key wait");
}

::testing::AssertionResult console_session::reading_keys()
{
    return until([&] { return raw_for_a_key(settings()) && sleeps_polling(pid_); }, pid_,
                 "the key wait to wait for the terminal raw");
}

::testing::AssertionResult console_session::in_state_of(pid_t pid, char state)
{
    return until([&] { return state_of(pid) == state; }, pid,
                 "process " + std::to_string(pid) + " in state " + state);
}

::testing::AssertionResult console_session::computing(pid_t pid)
{
    // State R alone could be a moment of start-up, so some processor time must have been used as
    // well, ten times as much under emulation.
    const long ticks = emulated ? 20 : 2;
    return until([&] { return state_of(pid) == 'R' && ticks_of(pid) >= ticks; }, pid,
                 "process " + std::to_string(pid) + " computing the term");
}

::testing::AssertionResult console_session::read_all_typed()
{
    // An empty input alone could mean the program is still working on what it took, and a sleep
    // alone that it hasn't read yet.
    return until([&] { return unread() == 0 && state_of(pid_) == 'S'; }, pid_,
                 "all that was typed read, and the program waiting for more");
}

// Without ICANON an unfinished line can be read too, and with VMIN and VTIME at 0 a read of an
// empty terminal returns 0 instead of blocking, which ends the loop. The bytes are used up and the
// changed settings stay, so this belongs after any look at the settings the program left.
std::string console_session::left_for_the_next_reader()
{
    termios raw = settings();
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    set(raw);
    std::string left;
    char chunk[4096];
    for (ssize_t n; (n = read(slave_, chunk, sizeof chunk)) > 0;) {
        left.append(chunk, static_cast<std::size_t>(n));
    }
    return left;
}

void console_session::drain()
{
    screen_ += read_ready(master_);
}

void expect_a_key_ends_it_restored(console_session& t, const std::string& key, int status)
{
    t.type(key);
    // Waited for before the settings are compared, since the program may restore them as late as
    // its end.
    const ending end = wait(t.pid());
    EXPECT_TRUE(end.exited) << "ended by signal " << end.status;
    EXPECT_EQ(end.status, status);
    EXPECT_TRUE(t.settings_restored());
}

namespace {

// A child of `parent` whose state is one of `states` (any state when empty), as /proc shows
// them now; 0 when it has none.
pid_t a_child_of(pid_t parent, std::string_view states = "")
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        // Names that are not numbers, such as "self", give 0 and are passed over.
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        const std::optional<proc_stat> stat = pid > 0 ? proc_stat_of(pid) : std::nullopt;
        if (stat && stat->parent == parent &&
            (states.empty() || states.find(stat->state) != std::string_view::npos)) {
            return pid;
        }
    }
    return 0;
}

} // namespace

pid_t child_of(pid_t parent)
{
    pid_t found = 0;
    std::string why;
    eventually([&] { return (found = a_child_of(parent)) > 0; }, parent, why);
    // Process 1 has 0 as its parent, so a search for children of 0 would find a stranger. Throwing
    // also keeps a 0 from being returned, which kill() would take for the caller's whole process
    // group.
    if (parent <= 0 || found <= 0) {
        throw std::runtime_error("no child of process " + std::to_string(parent) + " showed up, " +
                                 why);
    }
    return found;
}

namespace {

// As the waits of a session, for a process alone: no screen to tell.
::testing::AssertionResult as_assertion(bool held, const std::string& wanted,
                                        const std::string& why)
{
    if (held) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "waited for " << wanted << ", " << why;
}

} // namespace

::testing::AssertionResult a_child_stopped(pid_t parent)
{
    std::string why;
    // The parent's pid goes to the wait, so that is the process whose rest can end it early.
    const bool held = eventually([&] { return a_child_of(parent, "T") > 0; }, parent, why);
    return as_assertion(held, "a child of process " + std::to_string(parent) + " stopped", why);
}

::testing::AssertionResult has_gone(pid_t pid)
{
    std::string why;
    const bool held = eventually(
        [&] {
            // An ended process stays in state Z until its parent waits for it, which may not be
            // this test, so a zombie counts as gone.
            const char state = state_of(pid);
            return state == gone || state == 'Z';
        },
        pid, why);
    return as_assertion(held, "process " + std::to_string(pid) + " to end", why);
}

} // namespace e2e
