// The built program with a pseudo-terminal as its console: its controlling terminal, and its
// standard descriptors unless a test says otherwise.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tests/cases.h"
#include "tests/dialogue_texts.h"
#include "tests/e2e/proc_stat.h"
#include "tests/e2e/process.h"

namespace {

using e2e::closed;

// The test's own comparison, apart from the stand-in's: a fault in that one can't hide here.
bool same(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A text as the terminal shows it, each line feed written out as CR LF.
std::string on_screen(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        shown += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return shown;
}

// What `fd` holds now, taken without waiting for more.
std::string read_ready(int fd)
{
    std::string got;
    pollfd p{fd, POLLIN, 0};
    char chunk[4096];
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

// Stands for the pseudo-terminal among a program's descriptors.
constexpr int tty = -2;

// A pseudo-terminal with a program on it.
class console_session {
public:
    console_session() { openpty(&master_, &slave_, nullptr, nullptr, nullptr); }
    console_session(const console_session&) = delete;
    console_session& operator=(const console_session&) = delete;
    ~console_session()
    {
        if (pid_ > 0 && e2e::running(pid_)) {
            e2e::send_signal(pid_, SIGKILL);
            e2e::wait(pid_);
        }
        e2e::close_fd(master_);
        e2e::close_fd(slave_);
    }

    // The built program, or another one, with `fds` as its descriptors 0, 1 and 2.
    void start(std::array<int, 3> fds = {tty, tty, tty}, e2e::launch how = {})
    {
        ASSERT_GE(master_, 0);
        tcgetattr(slave_, &before_);
        for (int& fd : fds) {
            fd = fd == tty ? slave_ : fd;
        }
        how.terminal = slave_;
        pid_ = e2e::start(fds, how);
    }
    // Starts the program and types `line` at the prompt; true once the key wait has begun.
    bool start_and_answer(const std::string& line, int ignored_signal = 0)
    {
        start({tty, tty, tty}, {.ignored = ignored_signal});
        if (!shows("quer ver?")) {
            return false;
        }
        type(line);
        return waiting_for_a_key();
    }
    // Starts the program and types `line` at the prompt.
    bool start_and_answer_without_waiting(const std::string& line)
    {
        start();
        if (!shows("quer ver?")) {
            return false;
        }
        type(line);
        return true;
    }
    void resize(unsigned short rows, unsigned short columns)
    {
        const winsize size{rows, columns, 0, 0};
        ioctl(master_, TIOCSWINSZ, &size);
    }
    void type(const std::string& keys)
    {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Reads the screen until it shows `text` since the last forget().
    bool shows(const std::string& text)
    {
        return e2e::eventually([&] {
            drain();
            return screen_.find(text) != std::string::npos;
        });
    }
    void forget()
    {
        drain();
        screen_.clear();
    }
    termios settings() const
    {
        termios now{};
        tcgetattr(slave_, &now);
        return now;
    }
    void set(const termios& t) { tcsetattr(slave_, TCSANOW, &t); }
    // The key wait has the terminal in raw input: no signals from the keyboard either.
    bool waiting_for_a_key()
    {
        return e2e::eventually([&] { return (settings().c_lflag & (ICANON | ISIG)) == 0; });
    }
    bool in_state(char state) { return in_state_of(pid_, state); }
    static bool in_state_of(pid_t pid, char state)
    {
        return e2e::eventually([&] { return e2e::state_of(pid) == state; });
    }
    // The term is being computed: the program runs and has used processor time for it. An
    // emulator has used some already to translate the program up to the prompt.
    bool computing() const { return computing(pid_); }
    static bool computing(pid_t pid)
    {
        const long ticks = e2e::emulated ? 20 : 2;
        return e2e::eventually(
            [&] { return e2e::state_of(pid) == 'R' && e2e::ticks_of(pid) >= ticks; });
    }
    void hang_up() { e2e::close_fd(master_); }
    // The terminal has `count` typed bytes that nothing has read yet.
    bool holds_unread(int count)
    {
        return e2e::eventually([&] {
            int unread = 0;
            ioctl(slave_, FIONREAD, &unread);
            return unread == count;
        });
    }
    // Everything typed has been read, and the program waits for more.
    bool read_all_typed()
    {
        return e2e::eventually([&] {
            int unread = 0;
            ioctl(slave_, FIONREAD, &unread);
            return unread == 0 && e2e::state_of(pid_) == 'S';
        });
    }
    bool settings_restored() const { return same(before_, settings()); }
    const termios& settings_at_start() const { return before_; }
    // What the terminal still holds for whoever reads it next.
    std::string left_for_the_next_reader()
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
    // What a reader with the settings as they are takes from the terminal now: once the
    // program has put them back, a plain canonical read, as a shell without its line editor
    // makes.
    std::string read_by_the_next_reader() { return read_ready(slave_); }
    // The same, read by read: with the settings at start each read takes one line.
    std::vector<std::string> reads_of_the_next_reader()
    {
        std::vector<std::string> reads;
        pollfd p{slave_, POLLIN, 0};
        char chunk[4096];
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
            const ssize_t n = read(slave_, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            reads.emplace_back(chunk, static_cast<std::size_t>(n));
        }
        return reads;
    }
    void drain() { screen_ += read_ready(master_); }

    pid_t pid() const { return pid_; }
    int master() const { return master_; }
    int slave() const { return slave_; }
    const std::string& screen() const { return screen_; }

private:
    int master_ = closed;
    int slave_ = closed;
    pid_t pid_ = -1;
    termios before_{};
    std::string screen_;
};

TEST(terminal, runs_the_dialogue_and_ends_on_one_key)
{
    console_session t;
    t.start();
    ASSERT_TRUE(t.shows(on_screen(fib_tests::prompt)));
    t.type("10\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    ASSERT_TRUE(t.shows(on_screen(fib_tests::label + "55")));
    t.drain();
    EXPECT_EQ(t.screen().substr(t.screen().size() - 2), "55"); // the cursor stays after it
    EXPECT_TRUE(e2e::running(t.pid()));
    t.type("x");
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(t.settings_restored());
}

TEST(terminal, reads_ctrl_c_and_escape_sequences_as_keys_during_the_wait)
{
    // Ctrl+C, Ctrl+S and Ctrl+Q among them: neither signals nor flow control take them.
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"ctrl_c", "\x03"},  {"ctrl_s", "\x13"}, {"ctrl_q", "\x11"},
        {"arrow", "\x1b[A"}, {"esc", "\x1b"},    {"two_bytes", "\xc3\xa7"},
    };
    for (const auto& c : cases) {
        console_session t;
        ASSERT_TRUE(t.start_and_answer("3\r")) << c.name;
        t.type(c.key);
        const e2e::ending end = e2e::wait(t.pid());
        EXPECT_TRUE(end.exited) << c.name;
        EXPECT_EQ(end.status, 0) << c.name;
        EXPECT_TRUE(t.settings_restored()) << c.name;
    }
}

TEST(terminal, keys_that_give_nothing_do_not_end_the_wait)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r"));
    // A focus report, a mouse report, keypad 5 without Num Lock, Ctrl+1, an unknown key.
    t.type("\x1b[I\x1b[<0;1;1M\x1b[E\x1b[49;5u\x1b[99~");
    ASSERT_TRUE(t.read_all_typed());
    EXPECT_TRUE(e2e::running(t.pid()));
    t.type("q");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
}

TEST(terminal, ctrl_c_while_the_term_is_computed_ends_the_program_at_once)
{
    console_session t;
    t.start();
    ASSERT_TRUE(t.shows("quer ver?"));
    t.type("45\r");
    ASSERT_TRUE(e2e::eventually([&] { return e2e::state_of(t.pid()) == 'R'; }));
    t.type("\x03");
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.status, SIGINT);
    t.drain();
    EXPECT_EQ(t.screen().find("Aqui"), std::string::npos);
    EXPECT_TRUE(t.settings_restored());
}

TEST(terminal, takes_the_number_from_a_file_and_the_key_from_the_console)
{
    const int in = e2e::temp_file("10\n");
    console_session t;
    t.start({in, tty, tty});
    ASSERT_TRUE(t.waiting_for_a_key());
    ASSERT_TRUE(t.shows("Aqui estah  55"));
    t.type("\r");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    close(in);
}

TEST(terminal, a_closed_standard_output_stays_closed)
{
    console_session t;
    t.start({tty, closed, tty});
    t.type("3\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    t.type("k");
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_EQ(end.status, 2);
    t.drain();
    EXPECT_EQ(t.screen().find("Qual"), std::string::npos);
    EXPECT_EQ(t.screen().find("Aqui"), std::string::npos);
}

TEST(terminal, a_closed_standard_error_stays_closed)
{
    console_session t;
    t.start({tty, tty, closed});
    ASSERT_TRUE(t.shows("quer ver?"));
    t.type("0\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    t.type("k");
    EXPECT_EQ(e2e::wait(t.pid()).status, 1);
    t.drain();
    EXPECT_EQ(t.screen().find("O numero"), std::string::npos);
}

// The key ends the run, and a write to the pipe whose reader has gone fails it: status 2,
// with no death by SIGPIPE.
void ends_on_a_key_with_the_write_failed(console_session& t)
{
    t.type("k");
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 2);
    EXPECT_TRUE(t.settings_restored());
}

// With the handlers that put the terminal back installed, a reader that has gone still fails
// only the write.
TEST(terminal, a_pipe_whose_reader_has_gone_fails_the_write_and_raises_no_signal)
{
    e2e::pipe_ends out = e2e::make_pipe();
    e2e::close_fd(out.read);
    console_session t;
    t.start({tty, out.write, tty});
    t.type("3\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    ends_on_a_key_with_the_write_failed(t);
    e2e::close_fd(out.write);
}

// The number and the key typed in one go: raw input keeps what was typed ahead.
TEST(terminal, a_key_typed_with_the_number_ends_the_wait)
{
    console_session t;
    t.start();
    ASSERT_TRUE(t.shows("quer ver?"));
    t.type("3\rx");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    EXPECT_TRUE(t.settings_restored());
}

// Every setting comes back as it was, not only the flags the modes map to; during the wait
// the input translation is the user's, and Enter ends it however it arrives.
TEST(terminal, gives_back_every_setting_and_waits_with_the_users_translation)
{
    const struct {
        const char* name;
        bool unusual;
    } cases[] = {{"usual", false}, {"unusual", true}};
    for (const auto& c : cases) {
        console_session t;
        if (c.unusual) {
            termios odd = t.settings();
            odd.c_iflag &= ~ICRNL;
            odd.c_lflag &= ~IEXTEN;
            odd.c_lflag |= ECHOPRT;
            odd.c_cc[VERASE] = 0x08;
            odd.c_cc[VKILL] = 0x0B;
            odd.c_cc[VMIN] = 3;
            odd.c_cc[VTIME] = 7;
            t.set(odd);
        }
        t.start();
        ASSERT_TRUE(t.shows("quer ver?")) << c.name;
        t.type(c.unusual ? "3\n" : "3\r"); // without CR translation a line ends at LF
        ASSERT_TRUE(t.waiting_for_a_key()) << c.name;
        const termios during = t.settings();
        constexpr tcflag_t translation = ICRNL | INLCR | IGNCR;
        EXPECT_EQ(during.c_iflag & translation, t.settings_at_start().c_iflag & translation)
            << c.name;
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0U) << c.name;
        t.type("\r");
        EXPECT_EQ(e2e::wait(t.pid()).status, 0) << c.name;
        EXPECT_TRUE(t.settings_restored()) << c.name;
    }
}

void expect_restored_when_it_ends_the_wait(int signal)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r")) << signal;
    e2e::send_signal(t.pid(), signal);
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_FALSE(end.exited) << signal;
    EXPECT_EQ(end.status, signal);
    EXPECT_TRUE(t.settings_restored()) << signal;
}

TEST(terminal, is_restored_when_any_signal_ends_the_wait)
{
    // Every signal whose default action ends the process; SIGKILL can't be caught.
    const int ending[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                          SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                          SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                          SIGPROF, SIGIO,   SIGPWR,    SIGSYS,  SIGRTMIN};
    for (int signal : ending) {
        expect_restored_when_it_ends_the_wait(signal);
    }
}

TEST(terminal, is_restored_when_the_last_real_time_signal_ends_the_wait)
{
    if (e2e::emulated) {
        GTEST_SKIP() << "qemu-user has no host signal left to carry the last real-time one";
    }
    expect_restored_when_it_ends_the_wait(SIGRTMAX);
}

TEST(terminal, leaves_a_signal_ignored_at_start_ignored)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r", SIGHUP));
    e2e::send_signal(t.pid(), SIGHUP);
    t.type("\x1b[I"); // a report that gives no key: the wait has seen the signal by then
    ASSERT_TRUE(t.read_all_typed());
    EXPECT_TRUE(e2e::running(t.pid()));
    t.type("k");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    EXPECT_TRUE(t.settings_restored());
}

// Whatever the terminal echoes of keys typed while the term is computed comes before the
// term: else the machine was too slow to type them in time, which says nothing of the program.
bool typed_during_the_computation(console_session& t, const std::string& echo)
{
    if (!t.shows(echo)) {
        return false;
    }
    const std::size_t at = t.screen().find(echo);
    const std::size_t term = t.screen().find(fib_tests::label.substr(2));
    return term == std::string::npos || at < term;
}

// Keys typed while the term is computed, as the terminal gathers them for any program.
struct typed_ahead_case : fib_tests::row {
    const char* name;
    std::string typed;                   // while the term is computed
    std::string echo;                    // of the typed keys, as the terminal shows them
    std::vector<std::string> next_reads; // of the next reader, read by read
    bool number_from_a_file = false;
};

// Keys typed while the term is computed are echoed and edited by the terminal as for any
// program; the first key among them ends the wait at once, and the rest reach the next
// reader as the terminal made them: edits applied, each line its own, and only a character's
// bytes taken together. An Esc before other keys is Esc alone, as is the start of a
// terminal's sequence: the rest of its bytes stays.
class keys_typed_during_the_computation : public ::testing::TestWithParam<typed_ahead_case> {};

TEST_P(keys_typed_during_the_computation, end_the_wait_and_leave_the_rest_as_typed)
{
    const typed_ahead_case& c = GetParam();
    int in = c.number_from_a_file ? e2e::temp_file("40\n") : closed;
    console_session t;
    t.start({c.number_from_a_file ? in : tty, tty, tty});
    ASSERT_TRUE(t.shows("quer ver?"));
    if (!c.number_from_a_file) {
        t.type("40\r");
    }
    ASSERT_TRUE(t.computing());
    EXPECT_TRUE(same(t.settings(), t.settings_at_start())) << "changed while computing";
    t.type(c.typed);
    if (!typed_during_the_computation(t, c.echo)) {
        GTEST_SKIP() << "the term was there before the keys: typed too late";
    }
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(t.shows("Aqui estah  102334155"));
    EXPECT_TRUE(t.settings_restored());
    EXPECT_EQ(t.reads_of_the_next_reader(), c.next_reads);
    e2e::close_fd(in);
}

INSTANTIATE_TEST_SUITE_P(
    terminal, keys_typed_during_the_computation,
    ::testing::Values(
        typed_ahead_case{{}, "a_letter", "z", "z", {}},
        typed_ahead_case{{}, "a_letter_with_the_number_from_a_file", "z", "z", {}, true},
        typed_ahead_case{{}, "enter", "\r", "\r\n", {}},
        typed_ahead_case{
            {}, "enter_then_a_command", "\recho hello\r", "\r\necho hello\r\n", {"echo hello\n"}},
        typed_ahead_case{{},
                         "esc_then_a_command",
                         "\x1b"
                         "echo hello\r",
                         "^[echo hello\r\n",
                         {"echo hello\n"}},
        typed_ahead_case{{},
                         "esc_then_a_command_not_ended",
                         "\x1b"
                         "echo",
                         "^[echo",
                         {"echo"}},
        typed_ahead_case{{}, "alt_with_a_letter", "\x1bx", "^[x", {"x"}},
        typed_ahead_case{{},
                         "alt_with_a_letter_then_a_command",
                         "\x1bx"
                         "echo hello\r",
                         "^[xecho hello\r\n",
                         {"xecho hello\n"}},
        typed_ahead_case{{},
                         "an_arrow_then_a_command",
                         "\x1b[Aecho hello\r",
                         "^[[Aecho hello\r\n",
                         {"[Aecho hello\n"}},
        typed_ahead_case{{},
                         "backspace_edits",
                         "xab\x7f"
                         "d\r",
                         "xab\b \bd\r\n",
                         {"ad\n"}},
        typed_ahead_case{{},
                         "ctrl_u_kills_the_line",
                         "ab\x15"
                         "cd\r",
                         "ab\b \b\b \bcd\r\n",
                         {"d\n"}},
        typed_ahead_case{{}, "two_lines", "a\rb\r", "a\r\nb\r\n", {"\n", "b\n"}},
        typed_ahead_case{{},
                         "three_bytes",
                         "\xe2\x82\xac"
                         "echo ok\r",
                         "\xe2\x82\xac"
                         "echo ok\r\n",
                         {"echo ok\n"}},
        typed_ahead_case{{},
                         "four_bytes_not_ended",
                         "\xf0\x9f\x98\x80"
                         "ok",
                         "\xf0\x9f\x98\x80"
                         "ok",
                         {"ok"}}),
    fib_tests::case_name);

// What a person who wants a key types while the term is computed may also be a key the
// terminal acts on; it is the terminal's then, as for any program, and ends no wait: an edit
// (each after a letter that it takes back, which the screen shows), flow control.
class keys_the_terminal_takes_during_the_computation
    : public ::testing::TestWithParam<typed_ahead_case> {};

TEST_P(keys_the_terminal_takes_during_the_computation, end_no_wait)
{
    const typed_ahead_case& c = GetParam();
    console_session t;
    ASSERT_TRUE(t.start_and_answer_without_waiting("40\r"));
    ASSERT_TRUE(t.computing());
    t.type(c.typed);
    if (!typed_during_the_computation(t, c.echo)) {
        GTEST_SKIP() << "the term was there before the keys: typed too late";
    }
    ASSERT_TRUE(t.waiting_for_a_key());
    ASSERT_TRUE(t.read_all_typed());
    EXPECT_TRUE(e2e::running(t.pid()));
    t.type("k");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    EXPECT_TRUE(t.settings_restored());
    EXPECT_EQ(t.left_for_the_next_reader(), "");
}

INSTANTIATE_TEST_SUITE_P(terminal, keys_the_terminal_takes_during_the_computation,
                         ::testing::Values(typed_ahead_case{{}, "backspace", "x\x7f", "x\b \b"},
                                           typed_ahead_case{{}, "ctrl_u", "xy\x15", "xy\b \b\b \b"},
                                           typed_ahead_case{{}, "ctrl_w", "xy\x17", "xy\b \b\b \b"},
                                           typed_ahead_case{
                                               {}, "ctrl_s_and_ctrl_q", "\x13x\x7f\x11", "x\b \b"}),
                         fib_tests::case_name);

// Keys typed in one go during the wait: the wait takes its key, as one key when its bytes
// came together, and the rest reaches the next reader as typed.
TEST(terminal, keys_typed_in_the_wait_reach_the_next_reader_as_typed)
{
    const struct {
        const char* name;
        std::string key; // that ends the wait
        std::string after;
        std::string read; // by the next reader
    } cases[] = {
        {"a_letter_then_a_line", "x", "hello\r", "hello\n"},
        {"enter_then_a_line", "\r", "hello\r", "hello\n"},
        {"alt_with_a_letter_then_a_line", "\x1bx", "hello\r", "hello\n"},
        // A character beyond ASCII is one key, whatever its length.
        {"two_bytes", "\xc3\xa7", "echo ok\r", "echo ok\n"},
        {"three_bytes", "\xe2\x82\xac", "echo ok\r", "echo ok\n"},
        {"four_bytes", "\xf0\x9d\x84\x9e", "echo ok\r", "echo ok\n"},
    };
    for (const auto& c : cases) {
        console_session t;
        ASSERT_TRUE(t.start_and_answer("3\r")) << c.name;
        t.type(c.key + c.after);
        const e2e::ending end = e2e::wait(t.pid());
        EXPECT_TRUE(end.exited) << c.name;
        EXPECT_EQ(end.status, 0) << c.name;
        EXPECT_TRUE(t.shows("Aqui estah  2")) << c.name;
        EXPECT_TRUE(t.settings_restored()) << c.name;
        EXPECT_EQ(t.read_by_the_next_reader(), c.read) << c.name;
    }
}

// Over a slow link a key comes in pieces: the wait takes the whole key, and leaves nothing of
// it to the next reader.
TEST(terminal, a_key_in_pieces_ends_the_wait_whole)
{
    const struct {
        const char* name;
        std::vector<std::string> pieces;
    } cases[] = {
        {"arrow", {"\x1b", "[", "A"}},
        {"three_bytes", {"\xe2", "\x82\xac"}},
        {"four_bytes", {"\xf0", "\x9f", "\x98\x80"}},
    };
    // A machine too busy to send the pieces in time gets a few tries.
    constexpr int tries_for_pieces_in_time = 5;
    for (const auto& c : cases) {
        for (int tries = 1;; ++tries) {
            console_session t;
            ASSERT_TRUE(t.start_and_answer("3\r")) << c.name;
            const bool in_time = e2e::send_in_pieces(t.pid(), t.master(), c.pieces);
            const e2e::ending end = e2e::wait(t.pid());
            if (!in_time && tries < tries_for_pieces_in_time) {
                continue;
            }
            if (!in_time) {
                GTEST_SKIP() << c.name << ": no try sent the pieces within "
                             << e2e::rest_of_a_key.count() << " ms of each other";
            }
            EXPECT_TRUE(end.exited) << c.name;
            EXPECT_EQ(end.status, 0) << c.name;
            EXPECT_TRUE(t.settings_restored()) << c.name;
            EXPECT_EQ(t.left_for_the_next_reader(), "") << c.name;
            break;
        }
    }
}

// A child of `parent`, once it has one. Throws when none shows up, so that no signal can go
// to a pid that was never found: -1 or 0 would reach every process or a whole group.
pid_t child_of(pid_t parent)
{
    pid_t found = 0;
    e2e::eventually([&] {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const pid_t pid = std::atoi(entry.path().filename().c_str());
            const std::optional<e2e::proc_stat> stat =
                pid > 0 ? e2e::proc_stat_of(pid) : std::nullopt;
            if (stat && stat->parent == parent) {
                found = pid;
                return true;
            }
        }
        return false;
    });
    if (parent <= 0 || found <= 0) {
        throw std::runtime_error("no child of process " + std::to_string(parent) + " showed up");
    }
    return found;
}

bool gone(pid_t pid)
{
    return e2e::eventually([&] {
        const char state = e2e::state_of(pid);
        return state == '?' || state == 'Z';
    });
}

// Stopped and continued as a job, twice: the settings at start while it is stopped, raw
// again once it goes on; then ended by a signal or a key.
TEST(terminal, a_stop_during_the_wait_gives_the_settings_back_until_it_continues)
{
    const struct {
        const char* name;
        int signal; // that ends it, or 0 for a key
    } cases[] = {{"by_a_key", 0}, {"by_sigterm", SIGTERM}};
    for (const auto& c : cases) {
        console_session t;
        t.start({tty, tty, tty}, {.as_job = true});
        ASSERT_TRUE(t.shows("quer ver?")) << c.name;
        t.type("3\r");
        ASSERT_TRUE(t.waiting_for_a_key()) << c.name;
        const pid_t job = child_of(t.pid());
        for (int stop = 0; stop < 2; ++stop) {
            e2e::send_signal(job, SIGTSTP);
            ASSERT_TRUE(t.in_state_of(job, 'T')) << c.name << ", stop " << stop;
            EXPECT_TRUE(t.settings_restored()) << c.name << ", stop " << stop;
            e2e::send_signal(job, SIGCONT);
            ASSERT_TRUE(t.waiting_for_a_key()) << c.name << ", stop " << stop;
        }
        if (c.signal == 0) {
            t.type("a");
        } else {
            e2e::send_signal(job, c.signal);
        }
        const e2e::ending end = e2e::wait(t.pid());
        EXPECT_EQ(end.exited, c.signal == 0) << c.name;
        EXPECT_EQ(end.status, c.signal) << c.name;
        EXPECT_TRUE(t.settings_restored()) << c.name;
    }
}

// SIGSTOP can't be caught, so the terminal stays as the process set it; a shell that gets
// the terminal back sets it for itself, and gives it back so with fg. Continued, the process
// looks at the terminal and takes it again for the wait, from the settings it finds.
TEST(terminal, continued_after_sigstop_in_the_wait_takes_the_terminal_again)
{
    console_session t;
    t.start({tty, tty, tty}, {.as_job = true});
    ASSERT_TRUE(t.shows("quer ver?"));
    t.type("3\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    const termios set = t.settings();
    const pid_t job = child_of(t.pid());
    e2e::send_signal(job, SIGSTOP);
    ASSERT_TRUE(t.in_state_of(job, 'T'));
    EXPECT_TRUE(same(t.settings(), set));
    t.set(t.settings_at_start());
    e2e::send_signal(job, SIGCONT);
    EXPECT_TRUE(e2e::eventually([&] { return same(t.settings(), set); }));
    t.type("x");
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(t.settings_restored());
    t.drain();
    EXPECT_EQ(t.screen().find("x"), std::string::npos) << "echoed";
}

// Settings that another program gives the terminal while the term is computed (a shell
// after a stop, a pager in the pipeline) are the ones the key wait starts from and leaves;
// set during the wait, they stay as that program set them.
TEST(terminal, settings_set_by_another_program_are_the_ones_left)
{
    const struct {
        const char* name;
        bool in_the_wait; // or while the term is computed
        bool stopped = false;
    } cases[] = {
        {"while_computing", false},
        {"while_computing_stopped", false, true},
        {"in_the_wait", true},
    };
    for (const auto& c : cases) {
        const int in = e2e::temp_file(c.in_the_wait ? "3\n" : "40\n");
        console_session t;
        t.start({in, tty, tty}, {.as_job = true});
        const pid_t job = child_of(t.pid());
        ASSERT_TRUE(c.in_the_wait ? t.waiting_for_a_key() : console_session::computing(job))
            << c.name;
        if (c.stopped) {
            e2e::send_signal(job, SIGSTOP);
            ASSERT_TRUE(t.in_state_of(job, 'T')) << c.name;
        }
        // As a pager sets it for its own reads of keys.
        termios others = t.settings_at_start();
        others.c_lflag &= ~(ICANON | ECHO);
        others.c_cc[VMIN] = 1;
        t.set(others);
        if (c.stopped) {
            e2e::send_signal(job, SIGCONT);
        }
        if (!c.in_the_wait) {
            ASSERT_TRUE(e2e::eventually([&] { return (t.settings().c_lflag & ISIG) == 0; }))
                << c.name << ": the wait takes the terminal";
            EXPECT_EQ(t.settings().c_iflag, others.c_iflag & ~IXON) << c.name;
        }
        t.type("k");
        EXPECT_EQ(e2e::wait(t.pid()).status, 0) << c.name;
        EXPECT_TRUE(same(t.settings(), others)) << c.name;
        close(in);
    }
}

// The number from a file: the handlers are in before the first write to the pipe, and a
// stop in the wait takes them out and puts them back. The write after it still only fails.
TEST(terminal, a_pipe_whose_reader_goes_after_a_stop_fails_the_write_and_raises_no_signal)
{
    const int in = e2e::temp_file("3\n");
    e2e::pipe_ends out = e2e::make_pipe();
    console_session t;
    t.start({in, out.write, tty}, {.as_job = true});
    ASSERT_TRUE(t.waiting_for_a_key());
    const pid_t job = child_of(t.pid());
    e2e::send_signal(job, SIGTSTP);
    ASSERT_TRUE(t.in_state_of(job, 'T'));
    e2e::send_signal(job, SIGCONT);
    ASSERT_TRUE(t.waiting_for_a_key());
    e2e::close_fd(out.read);
    ends_on_a_key_with_the_write_failed(t);
    e2e::close_fd(out.write);
    close(in);
}

// Under an interactive shell: a stopped wait comes back raw with fg, and a job put in the
// background, stopped again by its read, dies of kill at once.
TEST(terminal, under_a_job_control_shell)
{
    console_session t;
    t.start({tty, tty, tty}, {.args = {"--norc", "--noprofile", "-i"}, .program = "/bin/bash"});
    const auto run_until_the_wait = [&] {
        t.type(e2e::fib_command_line() + "\r");
        EXPECT_TRUE(t.shows("quer ver?"));
        t.type("3\r");
        EXPECT_TRUE(t.shows("Aqui estah  2"));
        const pid_t fib = child_of(t.pid());
        EXPECT_TRUE(t.waiting_for_a_key());
        return fib;
    };

    const pid_t first = run_until_the_wait();
    e2e::send_signal(first, SIGTSTP);
    ASSERT_TRUE(t.shows("Stopped"));
    t.forget();
    t.type("fg\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    t.type("a");
    EXPECT_TRUE(gone(first));

    t.forget();
    const pid_t second = run_until_the_wait();
    e2e::send_signal(second, SIGTSTP);
    ASSERT_TRUE(t.shows("Stopped"));
    t.forget();
    t.type("bg\r");
    ASSERT_TRUE(t.shows("&"));
    ASSERT_TRUE(e2e::eventually([&] { return e2e::state_of(second) == 'T'; }));
    t.type("kill %1\r");
    EXPECT_TRUE(gone(second));
}

// Raw input waits for one byte at least with no timer, whatever the terminal had at start.
TEST(terminal, already_raw_at_start_still_waits_for_a_key)
{
    const struct {
        const char* name;
        void (*make)(termios&);
    } cases[] = {
        {"no_timer", [](termios& t) { t.c_lflag &= ~(ICANON | ECHO | ISIG); }},
        {"a_timer",
         [](termios& t) {
             t.c_lflag &= ~(ICANON | ECHO | ISIG);
             t.c_cc[VTIME] = 10;
         }},
        // stty raw -echo -iexten min 0
        {"all_raw",
         [](termios& t) {
             cfmakeraw(&t);
             t.c_lflag &= ~(ECHO | IEXTEN);
         }},
    };
    for (const auto& c : cases) {
        const int in = e2e::temp_file("3\n");
        console_session t;
        termios raw = t.settings();
        c.make(raw);
        raw.c_cc[VMIN] = 0;
        t.set(raw);
        t.start({in, tty, tty});
        ASSERT_TRUE(t.shows("Aqui estah  2")) << c.name;
        EXPECT_TRUE(e2e::eventually([&] {
            const termios now = t.settings();
            return now.c_cc[VMIN] == 1 && now.c_cc[VTIME] == 0;
        })) << c.name;
        ASSERT_TRUE(t.read_all_typed()) << c.name;
        EXPECT_TRUE(e2e::running(t.pid())) << c.name;
        t.type("k");
        EXPECT_EQ(e2e::wait(t.pid()).status, 0) << c.name;
        EXPECT_TRUE(t.settings_restored()) << c.name;
        close(in);
    }
}

TEST(terminal, a_lone_latin_1_byte_is_one_key)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r"));
    t.type("\xe1");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
}

// An inherited non-blocking descriptor is waited on, as the home platform's calls block,
// and keeps its flags.
TEST(terminal, reads_a_non_blocking_standard_input)
{
    const struct {
        const char* name;
        bool from_a_pipe;
    } cases[] = {{"pipe", true}, {"terminal", false}};
    for (const auto& c : cases) {
        console_session t;
        e2e::pipe_ends in = e2e::make_pipe();
        const int reader = c.from_a_pipe ? in.read : t.slave();
        fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK);
        t.start({c.from_a_pipe ? in.read : tty, tty, tty});
        ASSERT_TRUE(t.shows("quer ver?")) << c.name;
        ASSERT_TRUE(t.in_state('S')) << c.name;
        if (c.from_a_pipe) {
            ASSERT_EQ(write(in.write, "10\n", 3), 3);
        } else {
            t.type("10\r");
        }
        ASSERT_TRUE(t.shows("Aqui estah  55")) << c.name;
        ASSERT_TRUE(t.waiting_for_a_key()) << c.name;
        t.type("k");
        EXPECT_EQ(e2e::wait(t.pid()).status, 0) << c.name;
        EXPECT_NE(fcntl(reader, F_GETFL) & O_NONBLOCK, 0) << c.name;
        e2e::close_fd(in.read);
        e2e::close_fd(in.write);
    }
}

// What is typed at the prompt, as the line reader takes it: a line longer than one read
// handed over a read's worth at a time, and never beyond its end; the end of input where
// the terminal says so.
TEST(terminal, the_line_reader_takes_the_typed_line_and_no_more)
{
    const struct {
        const char* name;
        std::string typed;
        std::string shown;
        int status = 0;
        bool ends_the_wait = false; // with a key typed after the line
        std::string left;
    } cases[] = {
        {"blanks_before_the_number", std::string(1100, ' ') + "10\r", "Aqui estah  55"},
        {"a_key_and_enter_after_a_long_line", "10" + std::string(1200, 'x') + "\rk\r",
         "Aqui estah  55", 0, true, "\n"},
        {"ctrl_d_at_the_prompt", "\x04", "O numero deve ser de 1 a 46.", 1},
    };
    for (const auto& c : cases) {
        console_session t;
        t.start();
        ASSERT_TRUE(t.shows("quer ver?")) << c.name;
        t.type(c.typed);
        EXPECT_TRUE(t.shows(c.shown)) << c.name;
        if (!c.ends_the_wait) {
            ASSERT_TRUE(t.read_all_typed()) << c.name;
            EXPECT_TRUE(e2e::running(t.pid())) << c.name;
            t.type("k");
        }
        EXPECT_EQ(e2e::wait(t.pid()).status, c.status) << c.name;
        EXPECT_EQ(t.left_for_the_next_reader(), c.left) << c.name;
    }
}

// Each read of a line begins with the user's settings: after an empty line the number is
// echoed, and Enter ends it.
TEST(terminal, a_line_after_an_empty_one_is_read_as_the_first)
{
    console_session t;
    t.start();
    ASSERT_TRUE(t.shows("quer ver?"));
    const termios for_the_line = t.settings();
    const long long before = e2e::bytes_read_by(t.pid());
    t.type("\r");
    ASSERT_TRUE(e2e::eventually([&] { return e2e::bytes_read_by(t.pid()) > before; }));
    ASSERT_TRUE(e2e::eventually([&] { return same(t.settings(), for_the_line); }));
    t.forget();
    t.type("3");
    EXPECT_TRUE(t.shows("3"));
    t.type("\r");
    EXPECT_TRUE(t.shows("Aqui estah  2"));
    ASSERT_TRUE(t.waiting_for_a_key());
    t.type("k");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
}

// A number line longer than one read: the rest belongs to the line, not to the key wait, and
// nothing of it is left for the shell.
TEST(terminal, the_rest_of_a_long_number_line_is_no_key)
{
    for (std::size_t length : {511, 512, 513, 1200}) {
        console_session t;
        ASSERT_TRUE(t.start_and_answer("10" + std::string(length - 3, 'x') + "\r")) << length;
        ASSERT_TRUE(t.read_all_typed()) << length;
        EXPECT_TRUE(e2e::running(t.pid())) << length;
        t.type("k");
        EXPECT_EQ(e2e::wait(t.pid()).status, 0) << length;
        EXPECT_TRUE(t.shows("Aqui estah  55")) << length;
        EXPECT_EQ(t.left_for_the_next_reader(), "") << length;
    }
}

// The wait takes the bytes of its key and no more: what follows stays for the next reader.
TEST(terminal, what_is_typed_after_the_key_stays_in_the_terminal)
{
    std::string long_type_ahead;
    for (int i = 0; i < 2000; ++i) {
        long_type_ahead += static_cast<char>('0' + i % 10);
    }
    const struct {
        const char* name;
        std::string key;
        std::string after;
        std::string left; // as the terminal's translation makes it
    } cases[] = {
        {"one_byte", "k", "z", "z"},
        {"seventy_bytes", "k", std::string(70, 'y'), std::string(70, 'y')},
        {"two_thousand_bytes", "k", long_type_ahead, long_type_ahead},
        {"arrow_then_a_command", "\x1b[A", "echo next\r", "echo next\n"},
    };
    for (const auto& c : cases) {
        console_session t;
        ASSERT_TRUE(t.start_and_answer("3\r")) << c.name;
        t.type(c.key + c.after);
        EXPECT_EQ(e2e::wait(t.pid()).status, 0) << c.name;
        EXPECT_EQ(t.left_for_the_next_reader(), c.left) << c.name;
    }
}

// Started in the background, the job stops at its first change of the terminal, for the key
// wait. An ending signal sent then ends it as soon as it is continued (a shell's kill
// continues a stopped job), rather than waiting behind the change that stopped it; the
// terminal is as it was.
TEST(terminal, a_job_stopped_in_the_background_ends_at_once_by_a_signal)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const int in = e2e::temp_file("3\n");
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        console_session t;
        t.start({in, null, null}, {.as_job = true, .in_background = true});
        const pid_t job = child_of(t.pid());
        ASSERT_TRUE(t.in_state_of(job, 'T')) << signal;
        EXPECT_TRUE(t.settings_restored()) << signal;
        EXPECT_EQ(lseek(in, 0, SEEK_CUR), 2) << signal; // the number read: stopped at the wait
        e2e::send_signal(job, signal);
        e2e::send_signal(job, SIGCONT);
        const e2e::ending end = e2e::wait(t.pid());
        EXPECT_FALSE(end.exited) << signal;
        EXPECT_EQ(end.status, signal);
        EXPECT_TRUE(t.settings_restored()) << signal;
        close(in);
        close(null);
    }
}

// Started in the background with the number from a pipe or a file, as with
// "echo 42 | fib > out &": nothing in reading the number or writing the prompt needs the
// terminal, so the job computes the term, and stops only when its key wait needs the keyboard.
TEST(terminal, a_job_started_in_the_background_computes_and_stops_at_the_key_wait)
{
    const struct {
        const char* name;
        bool from_a_pipe;
    } cases[] = {{"pipe", true}, {"file", false}};
    for (const auto& c : cases) {
        e2e::pipe_ends pipe = e2e::make_pipe();
        const int in = c.from_a_pipe ? pipe.read : e2e::temp_file("42\n");
        if (c.from_a_pipe) {
            ASSERT_EQ(write(pipe.write, "42\n", 3), 3);
            e2e::close_fd(pipe.write);
        }
        const int out = e2e::temp_file();
        console_session t;
        t.start({in, out, out}, {.as_job = true, .in_background = true});
        const pid_t job = child_of(t.pid());
        ASSERT_TRUE(t.in_state_of(job, 'T')) << c.name;
        EXPECT_EQ(e2e::contents(out), fib_tests::prompt) << c.name;
        // The term 42 takes most of a second; the start alone, a few milliseconds.
        EXPECT_GE(e2e::ticks_of(job), 20) << c.name;
        EXPECT_TRUE(t.settings_restored()) << c.name;
        e2e::send_signal(job, SIGTERM);
        e2e::send_signal(job, SIGCONT);
        EXPECT_EQ(e2e::wait(t.pid()).status, SIGTERM) << c.name;
        EXPECT_TRUE(t.settings_restored()) << c.name;
        e2e::close_fd(pipe.read);
        close(out);
        if (!c.from_a_pipe) {
            close(in);
        }
    }
}

// Started with "&" under a shell whose line editor holds the terminal, then brought back
// with fg: each line is read with the settings the shell gives the job in the foreground, an
// empty one first too, and those are the settings the job leaves at exit. The shell puts its
// own back once the job has ended, so it is held stopped until then.
TEST(terminal, a_job_started_in_the_background_reads_its_line_after_fg)
{
    if (e2e::emulated) {
        GTEST_SKIP() << "under qemu-user the job was once seen never to come back to its read "
                        "after fg; the kernel's job control is checked natively";
    }
    const struct {
        const char* name;
        bool empty_line_first;
    } cases[] = {{"the_number_first", false}, {"an_empty_line_first", true}};
    for (const auto& c : cases) {
        console_session t;
        t.start({tty, tty, tty}, {.args = {"--norc", "--noprofile", "-i"}, .program = "/bin/bash"});
        ASSERT_TRUE(t.shows("bash-")) << c.name; // its prompt: the line editor holds the terminal
        t.type(e2e::fib_command_line() + " &\r");
        const pid_t job = child_of(t.pid());
        ASSERT_TRUE(e2e::eventually([&] { return e2e::state_of(job) == 'T'; }));
        t.type("fg\r");
        ASSERT_TRUE(t.in_state_of(job, 'S'));
        const termios in_the_foreground = t.settings();
        if (c.empty_line_first) {
            const long long before = e2e::bytes_read_by(job);
            t.type("\r");
            ASSERT_TRUE(e2e::eventually([&] { return e2e::bytes_read_by(job) > before; }));
            ASSERT_TRUE(e2e::eventually([&] { return same(t.settings(), in_the_foreground); }));
        }
        t.forget();
        t.type("12");
        EXPECT_TRUE(t.shows("12")) << c.name;
        t.type("\r");
        EXPECT_TRUE(t.shows("Aqui estah  144")) << c.name;
        ASSERT_TRUE(t.waiting_for_a_key()) << c.name;
        e2e::send_signal(t.pid(), SIGSTOP);
        ASSERT_TRUE(t.in_state('T')) << c.name;
        t.type("k");
        EXPECT_TRUE(gone(job)) << c.name;
        EXPECT_TRUE(same(t.settings(), in_the_foreground)) << c.name;
        e2e::send_signal(t.pid(), SIGCONT);
    }
}

// A second copy started in the background while a first one waits for its key finds the
// terminal raw: those are not the user's settings. Brought back with fg once the first has
// ended, it waits for its key raw, and leaves the terminal as the shell had it.
TEST(terminal, a_copy_started_in_the_background_during_another_ones_wait)
{
    const std::filesystem::path gate =
        std::filesystem::temp_directory_path() / ("fib-gate-" + std::to_string(getpid()));
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    console_session t;
    t.start({tty, tty, tty},
            {.args = {"--norc", "--noprofile", "--noediting", "-i"}, .program = "/bin/bash"});
    ASSERT_TRUE(t.shows("bash-"));
    const termios at_the_prompt = t.settings();
    const std::string fib = e2e::fib_command_line();
    t.type("(read go < " + gate.string() + "; echo 20 | " + fib + ") & " + fib + "\r");
    ASSERT_TRUE(t.shows("quer ver?"));
    t.type("10\r");
    ASSERT_TRUE(t.shows("Aqui estah  55"));
    ASSERT_TRUE(t.waiting_for_a_key());
    const int opened = open(gate.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    ASSERT_EQ(write(opened, "go\n", 3), 3);
    close(opened);
    std::filesystem::remove(gate);
    ASSERT_TRUE(t.shows("Aqui estah  6765")); // the second one computed, and waits stopped
    t.type("x");
    ASSERT_TRUE(t.shows("Stopped"));
    t.forget();
    t.type("fg\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    t.forget();
    t.type("y");
    ASSERT_TRUE(t.shows("bash-"));
    EXPECT_EQ(t.screen().substr(0, t.screen().find("bash-")), "") << "echoed";
    EXPECT_TRUE(same(t.settings(), at_the_prompt));
}

// While the term is computed the terminal is as the user left it: no handler is in, and keys
// typed then are echoed; they stay for the next reader when a signal ends the program.
TEST(terminal, while_the_term_is_computed)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer_without_waiting("45\r"));
    ASSERT_TRUE(t.computing());
    EXPECT_TRUE(same(t.settings(), t.settings_at_start()));
    if (!e2e::emulated) {
        EXPECT_EQ(e2e::caught_signals_of(t.pid()), 0U);
    }
    t.type("echo typed");
    ASSERT_TRUE(t.shows("echo typed"));
    e2e::send_signal(t.pid(), SIGTERM);
    EXPECT_EQ(e2e::wait(t.pid()).status, SIGTERM);
    EXPECT_TRUE(t.settings_restored());
    EXPECT_EQ(t.left_for_the_next_reader(), "echo typed");
}

// A terminal that hangs up ends the run, with SIGHUP ignored too: nothing waits on it.
TEST(terminal, a_hang_up_ends_the_run)
{
    const struct {
        const char* name;
        bool in_the_wait; // or while the term is computed
    } cases[] = {{"while_computing", false}, {"in_the_wait", true}};
    for (const auto& c : cases) {
        const int in = e2e::temp_file(c.in_the_wait ? "3\n" : "42\n");
        console_session t;
        t.start({in, tty, tty}, {.ignored = SIGHUP});
        ASSERT_TRUE(c.in_the_wait ? t.waiting_for_a_key() : t.computing()) << c.name;
        t.hang_up();
        EXPECT_TRUE(e2e::wait(t.pid()).exited) << c.name;
        close(in);
    }
}

// The number line is read as a console reads a line, whatever the terminal was left in: with
// the user's own settings where they gather lines, as a line where they don't (a program
// that ran before left the terminal raw). Enter ends it, and the rest of a long line is no
// key; a read that the terminal's timer would end empty waits on for the number.
TEST(terminal, reads_the_number_line_as_a_line_whatever_the_settings_at_start)
{
    const struct {
        const char* name;
        void (*make)(termios&);
    } cases[] = {
        {"canonical", [](termios&) {}},
        {"not_canonical", [](termios& t) { t.c_lflag &= ~ICANON; }},
        {"not_canonical_without_minimum_or_timer",
         [](termios& t) {
             t.c_lflag &= ~ICANON;
             t.c_cc[VMIN] = 0;
             t.c_cc[VTIME] = 0;
         }},
        {"not_canonical_nor_translated",
         [](termios& t) {
             t.c_lflag &= ~ICANON;
             t.c_iflag &= ~ICRNL;
         }},
        // stty raw
        {"raw",
         [](termios& t) {
             t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                            ICRNL | IXON | IXOFF | IUCLC | IXANY | IMAXBEL);
             t.c_oflag &= ~OPOST;
             t.c_lflag &= ~(ICANON | ISIG | XCASE);
             t.c_cc[VMIN] = 1;
             t.c_cc[VTIME] = 0;
         }},
    };
    for (const auto& c : cases) {
        for (const std::size_t length : {2, 600}) {
            const std::string name = c.name + std::string(length > 2 ? " long" : "");
            console_session t;
            termios start = t.settings();
            c.make(start);
            t.set(start);
            t.start();
            ASSERT_TRUE(t.shows("quer ver?")) << name;
            ASSERT_TRUE(t.read_all_typed()) << name;
            t.type("10" + std::string(length - 2, 'x') + "\r");
            EXPECT_TRUE(t.shows("Aqui estah  55")) << name;
            ASSERT_TRUE(t.read_all_typed()) << name;
            EXPECT_TRUE(e2e::running(t.pid())) << name;
            t.type("k");
            EXPECT_EQ(e2e::wait(t.pid()).status, 0) << name;
            EXPECT_TRUE(t.settings_restored()) << name;
            EXPECT_EQ(t.left_for_the_next_reader(), "") << name;
        }
    }
}

// A signal whose default action is to ignore it changes nothing in the wait: no handler of
// the process puts the terminal back for it.
TEST(terminal, a_signal_ignored_by_default_changes_nothing_in_the_wait)
{
    for (const int signal : {SIGCHLD, SIGURG, SIGCONT}) {
        console_session t;
        ASSERT_TRUE(t.start_and_answer("3\r")) << signal;
        const termios waiting = t.settings();
        e2e::send_signal(t.pid(), signal);
        t.type("\x1b[I"); // a report that gives no key: the wait has seen the signal by then
        ASSERT_TRUE(t.read_all_typed()) << signal;
        EXPECT_TRUE(e2e::running(t.pid())) << signal;
        EXPECT_TRUE(same(t.settings(), waiting)) << signal;
        t.type("k");
        EXPECT_EQ(e2e::wait(t.pid()).status, 0) << signal;
        EXPECT_TRUE(t.settings_restored()) << signal;
    }
}

// A window resized during the wait, by the terminal or by a signal alone, changes nothing.
TEST(terminal, a_resize_during_the_wait_changes_nothing)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r"));
    t.resize(50, 132);
    e2e::send_signal(t.pid(), SIGWINCH);
    t.type("\x1b[I"); // a report that gives no key: the wait has seen the resize by then
    ASSERT_TRUE(t.read_all_typed());
    EXPECT_TRUE(e2e::running(t.pid()));
    EXPECT_EQ(t.settings().c_lflag & (ICANON | ISIG), 0U);
    t.type("k");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
}

// A job continued in the background leaves the terminal to its shell, with or without the
// shell's line editor.
TEST(terminal, a_job_continued_in_the_background_takes_nothing_back)
{
    const struct {
        const char* name;
        const char* option; // of bash's: --noediting, or one that leaves the line editor on
    } cases[] = {{"with_the_line_editor", "--noprofile"}, {"without_it", "--noediting"}};
    for (const auto& c : cases) {
        console_session t;
        t.start({tty, tty, tty}, {.args = {"--norc", c.option, "-i"}, .program = "/bin/bash"});
        ASSERT_TRUE(t.shows("bash-")) << c.name;
        t.type(e2e::fib_command_line() + "\r");
        ASSERT_TRUE(t.shows("quer ver?")) << c.name;
        t.type("45\r");
        const pid_t job = child_of(t.pid());
        ASSERT_TRUE(console_session::computing(job)) << c.name;
        t.forget();
        t.type("\x1a");
        ASSERT_TRUE(t.shows("Stopped")) << c.name;
        const termios at_the_prompt = t.settings();
        t.forget();
        t.type("bg\r");
        ASSERT_TRUE(t.shows("&")) << c.name;
        ASSERT_TRUE(t.in_state_of(job, 'R')) << c.name;
        EXPECT_TRUE(same(t.settings(), at_the_prompt)) << c.name;
        // Its key wait stops it again; brought back, it still waits for a key.
        ASSERT_TRUE(t.in_state_of(job, 'T')) << c.name;
        t.forget();
        t.type("fg\r");
        ASSERT_TRUE(t.waiting_for_a_key()) << c.name;
        EXPECT_TRUE(e2e::running(t.pid())) << c.name;
        EXPECT_EQ(e2e::state_of(job), 'S') << c.name;
        t.type("k");
        EXPECT_TRUE(gone(job)) << c.name;
    }
}

// A folder of the test's own, with what a script's redirections need.
class scratch_folder {
public:
    scratch_folder()
        : path_(std::filesystem::temp_directory_path() /
                ("fib-terminal-" + std::to_string(getpid()) + "-" + std::to_string(count_++)))
    {
        std::filesystem::create_directory(path_);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    ~scratch_folder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name, const std::string& bytes = "") const
    {
        const std::string at = (path_ / name).string();
        std::ofstream(at) << bytes;
        return at;
    }
    static std::string contents(const std::string& at)
    {
        std::ifstream in(at);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    static inline int count_ = 0;
    std::filesystem::path path_;
};

const std::string term_40 = fib_tests::prompt + fib_tests::label + "102334155";

// A script that starts the program with "&" and ends leaves it in a process group that no
// shell knows (orphaned), in the background once the shell has the terminal back: such a
// group may not touch the terminal. The program computes, its key wait fails at once, and
// the terminal is as the shell has it, all along.
TEST(terminal, a_job_left_by_a_script_that_ended_leaves_the_terminal_alone)
{
    const scratch_folder folder;
    const std::string in = folder.file("in", "40\n");
    const std::string out = folder.file("out");
    console_session t;
    t.start({tty, tty, tty},
            {.args = {"--norc", "--noprofile", "--noediting", "-i"}, .program = "/bin/bash"});
    ASSERT_TRUE(t.shows("bash-"));
    const termios at_the_prompt = t.settings();
    // It ends once the program has its number: before the term, so as the program computes.
    t.type("sh -c '" + e2e::fib_command_line() + " < " + in + " > " + out + " & until [ -s " + out +
           " ]; do :; done'\r");
    // Written at its exit, after the key wait.
    ASSERT_TRUE(e2e::eventually([&] { return scratch_folder::contents(out) == term_40; }));
    EXPECT_TRUE(same(t.settings(), at_the_prompt));
    t.forget();
    t.type("echo done\r");
    EXPECT_TRUE(t.shows("done\r\n"));
}

// Brought to the foreground while it computes, as with "fib < number &" then fg, the job
// leaves the terminal to the keys typed then, and takes it for its key wait: an Esc typed
// with a command ends the wait, and the shell runs the command. The shell sends no SIGCONT to
// a job that runs.
TEST(terminal, a_job_brought_to_the_foreground_while_it_computes_leaves_the_keys_typed)
{
    const scratch_folder folder;
    const std::string in = folder.file("in", "40\n");
    const std::string out = folder.file("out");
    console_session t;
    t.start({tty, tty, tty},
            {.args = {"--norc", "--noprofile", "--noediting", "-i"}, .program = "/bin/bash"});
    ASSERT_TRUE(t.shows("bash-"));
    const termios at_the_prompt = t.settings();
    t.type(e2e::fib_command_line() + " < " + in + " > " + out + " &\r");
    const pid_t fib = child_of(t.pid());
    t.type("fg\r");
    ASSERT_TRUE(console_session::computing(fib));
    t.forget();
    t.type("\x1b"
           "echo typed\r");
    if (!t.shows("^[echo typed\r\n")) {
        GTEST_SKIP() << "the key wait had begun before the keys: typed too late";
    }
    t.forget();
    EXPECT_TRUE(gone(fib));
    EXPECT_TRUE(t.shows("typed\r\n")) << "the command's output";
    EXPECT_TRUE(same(t.settings(), at_the_prompt));
    EXPECT_EQ(scratch_folder::contents(out), term_40);
}

// Keys typed while the term is computed signal nothing to the program's pipeline partners:
// a partner's handler of SIGURG or SIGIO never runs.
TEST(terminal, keys_typed_during_the_computation_signal_no_partner)
{
    const scratch_folder folder;
    const std::string in = folder.file("in", "40\n");
    console_session t;
    t.start({tty, tty, tty},
            {.args = {"--norc", "--noprofile", "--noediting", "-i"}, .program = "/bin/bash"});
    ASSERT_TRUE(t.shows("bash-"));
    const std::string partner = "(trap 'echo signalled' URG IO; cat > /dev/null; echo ended)";
    t.type(e2e::fib_command_line() + " < " + in + " | " + partner + "\r");
    ASSERT_TRUE(t.shows(partner + "\r\n"));
    t.forget();
    t.type("z");
    // Echoed, so typed before the key wait took the terminal.
    if (!t.shows("z")) {
        GTEST_SKIP() << "the key wait had begun before the key: typed too late";
    }
    ASSERT_TRUE(t.shows("ended"));
    EXPECT_EQ(t.screen().find("signalled"), std::string::npos);
}

} // namespace
