// The built program with a pseudo-terminal as its console: its controlling terminal, and its
// standard descriptors unless a test says otherwise.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "tests/e2e/process.h"

namespace {

using e2e::closed;

bool same(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A pseudo-terminal with the program on it.
class console_session {
public:
    console_session() { openpty(&master_, &slave_, nullptr, nullptr, nullptr); }
    console_session(const console_session&) = delete;
    console_session& operator=(const console_session&) = delete;
    ~console_session()
    {
        if (pid_ > 0 && e2e::running(pid_)) {
            kill(pid_, SIGKILL);
            e2e::wait(pid_);
        }
        e2e::close_fd(master_);
        e2e::close_fd(slave_);
    }

    // The program with `in` as its standard input, the terminal when none is given.
    void start(int in = closed, int ignored_signal = 0)
    {
        ASSERT_GE(master_, 0);
        tcgetattr(slave_, &before_);
        pid_ = e2e::start({in == closed ? slave_ : in, slave_, slave_}, slave_, {}, ignored_signal);
    }
    // Starts the program and types `line` at the prompt; true once the key wait has begun.
    bool start_and_answer(const std::string& line, int ignored_signal = 0)
    {
        start(closed, ignored_signal);
        if (!shows("quer ver?")) {
            return false;
        }
        type(line);
        return waiting_for_a_key();
    }
    void start_without_output()
    {
        tcgetattr(slave_, &before_);
        pid_ = e2e::start({slave_, closed, slave_}, slave_);
    }
    void type(const std::string& keys)
    {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Reads the screen until it shows `text`.
    bool shows(const std::string& text)
    {
        return e2e::eventually([&] {
            drain();
            return screen_.find(text) != std::string::npos;
        });
    }
    // The key wait has the terminal in raw input.
    bool waiting_for_a_key()
    {
        return e2e::eventually([&] {
            termios now{};
            tcgetattr(slave_, &now);
            return (now.c_lflag & ICANON) == 0;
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
    bool settings_restored()
    {
        termios after{};
        tcgetattr(slave_, &after);
        return same(before_, after);
    }
    void drain()
    {
        pollfd p{master_, POLLIN, 0};
        char chunk[256];
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            screen_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid() const { return pid_; }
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
    ASSERT_TRUE(t.shows("Qual numero da sequencia de fibonacci quer ver?\t"));
    t.type("10\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    ASSERT_TRUE(t.shows("Aqui estah  55"));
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
    for (const char* key : {"\x03", "\x1b[A", "\x1b", "\xc3\xa7"}) {
        console_session t;
        ASSERT_TRUE(t.start_and_answer("3\r"));
        t.type(key);
        const e2e::ending end = e2e::wait(t.pid());
        EXPECT_TRUE(end.exited) << key;
        EXPECT_EQ(end.status, 0) << key;
        EXPECT_TRUE(t.settings_restored()) << key;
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
}

TEST(terminal, takes_the_number_from_a_file_and_the_key_from_the_console)
{
    const int in = e2e::temp_file("10\n");
    console_session t;
    t.start(in);
    ASSERT_TRUE(t.waiting_for_a_key());
    ASSERT_TRUE(t.shows("Aqui estah  55"));
    t.type("\r");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    close(in);
}

TEST(terminal, a_closed_standard_output_stays_closed)
{
    console_session t;
    t.start_without_output();
    t.type("3\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    t.type("k");
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_EQ(end.status, 2);
    t.drain();
    EXPECT_EQ(t.screen().find("Qual"), std::string::npos);
    EXPECT_EQ(t.screen().find("Aqui"), std::string::npos);
}

TEST(terminal, is_restored_when_a_signal_ends_the_wait)
{
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
        console_session t;
        ASSERT_TRUE(t.start_and_answer("3\r"));
        kill(t.pid(), signal);
        const e2e::ending end = e2e::wait(t.pid());
        EXPECT_FALSE(end.exited) << signal;
        EXPECT_EQ(end.status, signal);
        EXPECT_TRUE(t.settings_restored()) << signal;
    }
}

TEST(terminal, leaves_a_signal_ignored_at_start_ignored)
{
    console_session t;
    ASSERT_TRUE(t.start_and_answer("3\r", SIGHUP));
    kill(t.pid(), SIGHUP);
    t.type("\x1b[I"); // a report that gives no key: the wait has seen the signal by then
    ASSERT_TRUE(t.read_all_typed());
    EXPECT_TRUE(e2e::running(t.pid()));
    t.type("k");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    EXPECT_TRUE(t.settings_restored());
}

} // namespace
