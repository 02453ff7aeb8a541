// A pseudo-terminal with a program on it, for the end-to-end tests: every call that can fail
// throws, naming the call, so that a failed set-up never passes for the state under test.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

#include "platform/posix/key_timing.h"
#include "tests/dialogue_texts.h"
#include "tests/e2e/process.h"

namespace e2e {

// The settings of the terminal `fd`, and setting them; both throw when the call fails.
termios settings_of(int fd);
void set_settings(int fd, const termios& t);
// The test's own comparison, apart from the stand-in's: a fault in that one can't hide here.
bool same(const termios& a, const termios& b);
// The key wait's input: raw, with no signals from the keyboard either.
bool raw_for_a_key(const termios& t);
// How many typed bytes the terminal `fd` holds that nothing has read yet.
int unread_of(int fd);
// What `fd` holds now, taken without waiting for more, read by read.
std::vector<std::string> reads_ready(int fd);
std::string read_ready(int fd);

// The dialogue's lines as any terminal shows them, whatever it makes of a line's end.
std::string shown(const std::string& text);
std::string shown_term(const std::string& value);
// Bytes as a message shows them: quoted, each byte but printable ASCII escaped, and cut to
// about `kept` characters, those of the first and the last bytes, with a count of the bytes
// left out between.
std::string escaped(std::string_view bytes, std::size_t kept = 300);

// How long the key wait gives the rest of a key whose first bytes have come.
inline constexpr std::chrono::milliseconds rest_of_a_key = stand_in::rest_of_a_key;
// Writes the pieces of a key to `fd`, the master of the pseudo-terminal on which `pid` waits
// for a key, already raw: the first once the wait reads the terminal, each other once `pid`
// has read those before it and waits for the rest, or has gone past that wait; then waits
// for the last to be read. Tells whether each piece after the first reached the terminal
// within rest_of_a_key of the last moment `pid` was seen short of its wait for it: only then
// could that wait not have run out first, and a try on a machine too busy for that says
// nothing of the wait. Throws when a write fails, or the program neither reads a piece nor
// ends.
bool send_in_pieces(pid_t pid, int fd, const std::vector<std::string>& pieces);

// Runs `try_once`, a try of a key sent in pieces that sets `in_time` as send_in_pieces tells
// it, again while the machine is too busy to send them in time: a late try says nothing of
// the wait. Stops at a try that was in time or failed. Gives why the test skips when every
// one of a few tries was late, and is empty otherwise.
std::string late_in_every_try(const std::function<void(bool& in_time)>& try_once);

// Stands for the pseudo-terminal among a program's descriptors.
inline constexpr int tty = -2;

class console_session {
public:
    console_session();
    console_session(const console_session&) = delete;
    console_session& operator=(const console_session&) = delete;
    ~console_session();

    // The built program, or another one, with `fds` as its descriptors 0, 1 and 2.
    void start(std::array<int, 3> fds = {tty, tty, tty}, launch how = {});
    // The waits below give up at once when nothing more can come (see at_rest()); a failed
    // one tells what it waited for, why it gave up, and the screen.

    // Starts the program and types `line` at the prompt; holds once the key wait reads keys.
    ::testing::AssertionResult start_and_answer(const std::string& line, int ignored_signal = 0);
    // Starts the program and types `line` at the prompt.
    ::testing::AssertionResult start_and_answer_without_waiting(const std::string& line);
    void resize(unsigned short rows, unsigned short columns);
    void type(const std::string& keys);
    // Reads the screen until it shows `text` since the last forget().
    ::testing::AssertionResult shows(const std::string& text);
    ::testing::AssertionResult shows_the_prompt() { return shows(shown(fib_tests::prompt)); }
    ::testing::AssertionResult shows_the_term(const std::string& value)
    {
        return shows(shown_term(value));
    }
    // Waits for `check`, a condition of the test's own that `wanted` names.
    ::testing::AssertionResult until(const std::function<bool()>& check, const std::string& wanted)
    {
        return until(check, pid_, wanted);
    }
    void forget();
    termios settings() const { return settings_of(slave_); }
    void set(const termios& t) { set_settings(slave_, t); }
    ::testing::AssertionResult waiting_for_a_key();
    // The key wait has the terminal raw and waits for it: what is typed now is no key typed
    // ahead.
    ::testing::AssertionResult reading_keys();
    ::testing::AssertionResult in_state(char state) { return in_state_of(pid_, state); }
    // Of the program, or of another process on the terminal, as a shell's job.
    ::testing::AssertionResult in_state_of(pid_t pid, char state);
    // The term is being computed: the program runs and has used processor time for it. An
    // emulator has used some already to translate the program up to the prompt.
    ::testing::AssertionResult computing() { return computing(pid_); }
    ::testing::AssertionResult computing(pid_t pid);
    void hang_up() { close_fd(master_); }
    // Everything typed has been read, and the program waits for more.
    ::testing::AssertionResult read_all_typed();
    int unread() const { return unread_of(slave_); }
    bool settings_restored() const { return same(before_, settings()); }
    const termios& settings_at_start() const { return before_; }
    // What the terminal still holds for whoever reads it next.
    std::string left_for_the_next_reader();
    // What a reader with the settings as they are takes from the terminal now, read by read:
    // once the program has put them back, a plain canonical read, as a shell without its line
    // editor makes, and with the settings at start each read takes one line.
    std::vector<std::string> reads_of_the_next_reader() { return reads_ready(slave_); }
    void drain();

    pid_t pid() const { return pid_; }
    int master() const { return master_; }
    int slave() const { return slave_; }
    const std::string& screen() const { return screen_; }

private:
    // Waits for `check` on what `pid` and its session do.
    ::testing::AssertionResult until(const std::function<bool()>& check, pid_t pid,
                                     const std::string& wanted);

    int master_ = closed;
    int slave_ = closed;
    pid_t pid_ = -1;
    termios before_{};
    std::string screen_;
};

// Types `key`, which ends the wait: the program exits with `status`, and the terminal has
// the settings it had at start.
void expect_a_key_ends_it_restored(console_session& t, const std::string& key = "k",
                                   int status = 0);

// A child of `parent`, once it has one. Throws when none shows up, so that no signal can go
// to a pid that was never found: -1 or 0 would reach every process or a whole group.
pid_t child_of(pid_t parent);
// The process has ended, or is a zombie waiting for its parent.
::testing::AssertionResult has_gone(pid_t pid);
// A child of `parent` is stopped, once one is: for a shell, a job whose first process stopped.
::testing::AssertionResult a_child_stopped(pid_t parent);

} // namespace e2e
