// The console layer and the POSIX stand-in together, for real: the key wait on a
// pseudo-terminal, calls that a stop interrupts or a hang-up ends, and a write that the
// system takes in parts.

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tests/cases.h"
#include "tests/dialogue_texts.h"
#include "tests/e2e/process.h"
#include "tests/e2e/pty.h"

namespace {

using e2e::closed;
using fib_tests::label;
using fib_tests::prompt;

const std::string probe = PROBE_PATH;

constexpr tcflag_t translation = ICRNL | INLCR | IGNCR;

struct key_case : fib_tests::row {
    const char* name;
    std::string typed;
    std::string codes;           // of the two calls of getch
    tcflag_t translated = ICRNL; // the terminal's input translation, of those in `translation`
};

class keys_with_modifiers : public ::testing::TestWithParam<key_case> {};

TEST_P(keys_with_modifiers, give_the_key_tables_codes)
{
    const key_case& c = GetParam();
    e2e::console_session t;
    termios settings = t.settings();
    settings.c_iflag = (settings.c_iflag & ~translation) | c.translated;
    t.set(settings);
    const int out = e2e::temp_file();
    t.start({closed, out, closed}, {.args = {"keys"}, .program = probe});
    // Typed once the wait reads the terminal raw, so the key's bytes come in one read, and
    // not as keys typed ahead of it, which come apart at an Esc.
    ASSERT_TRUE(t.reading_keys());
    t.type(c.typed);
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    EXPECT_EQ(e2e::contents(out), c.codes);
    close(out);
}

INSTANTIATE_TEST_SUITE_P(
    getch, keys_with_modifiers,
    ::testing::Values(key_case{.name = "alt_x", .typed = "\x1bx", .codes = "0 45"},
                      key_case{.name = "shift_tab", .typed = "\x1b[Z", .codes = "0 15"},
                      key_case{.name = "ctrl_left", .typed = "\x1b[1;5D", .codes = "0 115"}),
    fib_tests::case_name);

// The terminal's input translation stays the user's in the wait: what it makes of Enter is
// Enter, and Ctrl+J is Enter too where both arrive alike.
INSTANTIATE_TEST_SUITE_P(
    enter, keys_with_modifiers,
    ::testing::Values(
        key_case{.name = "returns_to_line_feeds", .typed = "\rx", .codes = "13 120"},
        key_case{.name = "ctrl_j_with_returns_to_line_feeds", .typed = "\nx", .codes = "13 120"},
        key_case{.name = "untranslated", .typed = "\rx", .codes = "13 120", .translated = 0},
        key_case{.name = "ctrl_j_untranslated", .typed = "\nx", .codes = "10 120", .translated = 0},
        key_case{.name = "swapped", .typed = "\rx", .codes = "13 120", .translated = ICRNL | INLCR},
        key_case{.name = "ctrl_j_swapped",
                 .typed = "\nx",
                 .codes = "10 120",
                 .translated = ICRNL | INLCR},
        key_case{.name = "ctrl_j_with_line_feeds_to_returns",
                 .typed = "\nx",
                 .codes = "13 120",
                 .translated = INLCR},
        // The terminal drops Enter, for the wait as for any reader.
        key_case{
            .name = "returns_ignored", .typed = "\rxy", .codes = "120 121", .translated = IGNCR},
        key_case{.name = "ctrl_j_with_returns_ignored",
                 .typed = "\nx",
                 .codes = "10 120",
                 .translated = IGNCR},
        key_case{.name = "ctrl_j_with_returns_ignored_and_to_line_feeds",
                 .typed = "\nx",
                 .codes = "10 120",
                 .translated = IGNCR | ICRNL}),
    fib_tests::case_name);

struct pieces_case : fib_tests::row {
    const char* name;
    std::vector<std::string> pieces; // each sent once the wait has read those before it
    std::string codes;
};

class keys_in_pieces : public ::testing::TestWithParam<pieces_case> {};

// Over a slow link a key's bytes may come in more than one read: the wait gives the rest of
// a key that its first bytes begin a moment to come.
TEST_P(keys_in_pieces, are_one_key)
{
    const pieces_case& c = GetParam();
    const std::string late = e2e::late_in_every_try([&](bool& in_time) {
        e2e::console_session t;
        const int out = e2e::temp_file();
        t.start({closed, out, closed}, {.args = {"keys"}, .program = probe});
        ASSERT_TRUE(t.waiting_for_a_key());
        in_time = e2e::send_in_pieces(t.pid(), t.master(), c.pieces);
        EXPECT_EQ(e2e::wait(t.pid()).status, 0);
        const int unread = t.unread();
        const std::string codes = e2e::contents(out);
        close(out);
        if (in_time) {
            EXPECT_EQ(codes, c.codes);
            EXPECT_EQ(unread, 0);
        }
    });
    if (!late.empty()) {
        GTEST_SKIP() << late;
    }
}

INSTANTIATE_TEST_SUITE_P(
    getch, keys_in_pieces,
    ::testing::Values(
        pieces_case{.name = "up", .pieces = {"\x1b", "[A"}, .codes = "0 72"},
        pieces_case{.name = "alt_x", .pieces = {"\x1b", "x"}, .codes = "0 45"},
        pieces_case{.name = "two_bytes", .pieces = {"\xc3", "\xa7x"}, .codes = "231 120"},
        pieces_case{.name = "three_bytes", .pieces = {"\xe2", "\x82\xacx"}, .codes = "63 120"},
        pieces_case{.name = "four_bytes", .pieces = {"\xf0\x9f", "\x98\x80x"}, .codes = "63 120"}),
    fib_tests::case_name);

// The two devices share the terminal: closing the output leaves the input working, and the
// settings come back with the last of them.
TEST(console_devices, closing_the_output_leaves_the_input_to_the_end)
{
    e2e::console_session t;
    const int out = e2e::temp_file();
    t.start({closed, out, closed}, {.args = {"devices"}, .program = probe});
    ASSERT_TRUE(t.waiting_for_a_key());
    e2e::expect_a_key_ends_it_restored(t);
    EXPECT_EQ(e2e::contents(out), "107");
    close(out);
}

// The built program with a pseudo-terminal as its console, and its standard descriptors as a
// test chooses.
class program_on_a_terminal : public ::testing::Test {
protected:
    // Started as a job, the program is the terminal's foreground group.
    pid_t job() const
    {
        const pid_t group = tcgetpgrp(t.master());
        if (group <= 0) {
            throw std::runtime_error(std::string("tcgetpgrp: ") + std::strerror(errno));
        }
        return group;
    }
    // Stops the job as Ctrl+Z does, and continues it as fg does.
    void stop_and_continue()
    {
        const pid_t stopped = job();
        e2e::send_signal(stopped, SIGTSTP);
        ASSERT_TRUE(e2e::eventually([&] { return e2e::state_of(stopped) == 'T'; }));
        e2e::send_signal(stopped, SIGCONT);
    }

    e2e::console_session t;
};

// Stopped and continued while it waits for the number on a pipe, the program goes on waiting
// for it: the interrupted read is no end of input.
TEST_F(program_on_a_terminal, a_stop_while_reading_a_pipe_leaves_the_read_to_go_on)
{
    e2e::pipe_ends in = e2e::make_pipe();
    const int out = e2e::temp_file();
    t.start({in.read, out, closed}, {.as_job = true});
    e2e::close_fd(in.read);
    ASSERT_TRUE(t.until([&] { return e2e::contents(out) == prompt && e2e::state_of(job()) == 'S'; },
                        "the prompt in the file, and the job waiting"))
        << "the file: " << e2e::escaped(e2e::contents(out));
    stop_and_continue();
    ASSERT_EQ(write(in.write, "10\n", 3), 3);
    e2e::close_fd(in.write);
    ASSERT_TRUE(t.waiting_for_a_key());
    t.type("k");
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    EXPECT_EQ(e2e::contents(out), prompt + label + "55");
    close(out);
}

// Stopped and continued while a write waits for room on a full pipe, the program goes on
// waiting for room: the interrupted write is no failure. The write of the term at exit comes
// after the key wait, whose change of the terminal put the handlers of the stop in.
TEST_F(program_on_a_terminal, a_stop_while_writing_to_a_full_pipe_leaves_the_write_to_go_on)
{
    const int in = e2e::temp_file("10\n");
    e2e::pipe_ends out = e2e::make_pipe();
    t.start({in, out.write, closed}, {.as_job = true});
    ASSERT_TRUE(t.waiting_for_a_key());
    const std::string filler = e2e::fill(out.write);
    e2e::close_fd(out.write);
    t.type("k");
    ASSERT_TRUE(e2e::eventually(
        [&] { return (t.settings().c_lflag & ICANON) != 0 && e2e::state_of(job()) == 'S'; }));
    stop_and_continue();
    std::string seen(prompt.size() + filler.size(), '\0');
    ASSERT_EQ(read(out.read, seen.data(), seen.size()), static_cast<ssize_t>(seen.size()));
    seen += e2e::read_to_end(out.read);
    EXPECT_EQ(e2e::wait(t.pid()).status, 0);
    // The filler told by its size: whole, it would make a failure's message 64 KiB wide.
    const std::string filled = "<" + std::to_string(filler.size()) + " bytes of filler>";
    if (const std::size_t at = seen.find(filler); at != std::string::npos) {
        seen.replace(at, filler.size(), filled);
    }
    EXPECT_EQ(seen, prompt + filled + label + "55");
    e2e::close_fd(out.read);
    close(in);
}

// A terminal hung up so that its reads give end of file, as vhangup leaves it, ends the key
// wait, with SIGHUP ignored too. (Closing the master, as a terminal emulator does, makes them
// fail instead.)
TEST_F(program_on_a_terminal, a_hang_up_that_ends_the_terminals_input_ends_the_key_wait)
{
    const int in = e2e::temp_file("3\n");
    const int out = e2e::temp_file();
    t.start({in, out, closed}, {.ignored = SIGHUP});
    ASSERT_TRUE(t.waiting_for_a_key());
    if (ioctl(t.slave(), TIOCVHANGUP) != 0) {
        GTEST_SKIP() << "the terminal can't be hung up from here (TIOCVHANGUP needs "
                        "CAP_SYS_ADMIN, and qemu-user has no such call): "
                     << std::strerror(errno);
    }
    const e2e::ending end = e2e::wait(t.pid());
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(e2e::contents(out), prompt + label + "2");
    close(in);
    close(out);
}

// A non-blocking pipe takes no more than it has room for, so most write() calls of a large
// write take part of it.
TEST(write_file, delivers_every_byte_through_writes_that_take_part)
{
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    const int in = e2e::temp_file(bytes);
    e2e::pipe_ends out = e2e::make_pipe();
    fcntl(out.write, F_SETFL, fcntl(out.write, F_GETFL) | O_NONBLOCK);
    const pid_t pid = e2e::start({in, out.write, closed}, {.args = {"copy"}, .program = probe});
    e2e::close_fd(out.write);
    const std::string seen = e2e::read_to_end(out.read);
    EXPECT_EQ(e2e::wait(pid).status, 0);
    EXPECT_EQ(seen.size(), bytes.size());
    EXPECT_TRUE(seen == bytes); // no diff of a mebibyte on failure
    e2e::close_fd(out.read);
    close(in);
}

} // namespace
