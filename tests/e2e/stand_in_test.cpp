// The console layer and the POSIX stand-in together, for real: the key wait on a
// pseudo-terminal, and a write that the system takes in parts.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "tests/cases.h"
#include "tests/e2e/process.h"

namespace {

using e2e::closed;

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
    int master = closed;
    int slave = closed;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios settings{};
    tcgetattr(slave, &settings);
    settings.c_iflag = (settings.c_iflag & ~translation) | c.translated;
    tcsetattr(slave, TCSANOW, &settings);
    const int out = e2e::temp_file();
    const pid_t pid =
        e2e::start({closed, out, closed}, {.terminal = slave, .args = {"keys"}, .program = probe});
    // Typed once the wait has the terminal raw, so the key's bytes come in one read.
    ASSERT_TRUE(e2e::eventually([&] {
        termios now{};
        tcgetattr(slave, &now);
        return (now.c_lflag & (ICANON | ISIG)) == 0;
    }));
    ASSERT_EQ(write(master, c.typed.data(), c.typed.size()), static_cast<ssize_t>(c.typed.size()));
    EXPECT_EQ(e2e::wait(pid).status, 0);
    EXPECT_EQ(e2e::contents(out), c.codes);
    for (int fd : {out, master, slave}) {
        close(fd);
    }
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
                 .translated = IGNCR}),
    fib_tests::case_name);

struct pieces_case : fib_tests::row {
    const char* name;
    std::string first;
    std::string rest; // sent once the wait has read the first piece
    std::string codes;
};

class keys_in_pieces : public ::testing::TestWithParam<pieces_case> {};

// Over a slow link a key's bytes may come in more than one read: the wait gives the rest of
// a key that its first bytes begin a moment to come.
TEST_P(keys_in_pieces, are_one_key)
{
    const pieces_case& c = GetParam();
    int master = closed;
    int slave = closed;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int out = e2e::temp_file();
    const pid_t pid =
        e2e::start({closed, out, closed}, {.terminal = slave, .args = {"keys"}, .program = probe});
    const auto unread = [&] {
        int count = 0;
        ioctl(slave, FIONREAD, &count);
        return count;
    };
    ASSERT_TRUE(e2e::eventually([&] {
        termios now{};
        tcgetattr(slave, &now);
        return (now.c_lflag & (ICANON | ISIG)) == 0;
    }));
    const long long before = e2e::bytes_read_by(pid);
    ASSERT_EQ(write(master, c.first.data(), c.first.size()), static_cast<ssize_t>(c.first.size()));
    ASSERT_TRUE(e2e::eventually([&] {
        return e2e::bytes_read_by(pid) >= before + static_cast<long long>(c.first.size());
    }));
    ASSERT_EQ(write(master, c.rest.data(), c.rest.size()), static_cast<ssize_t>(c.rest.size()));
    EXPECT_EQ(e2e::wait(pid).status, 0);
    EXPECT_EQ(e2e::contents(out), c.codes);
    EXPECT_EQ(unread(), 0);
    for (int fd : {out, master, slave}) {
        close(fd);
    }
}

INSTANTIATE_TEST_SUITE_P(
    getch, keys_in_pieces,
    ::testing::Values(
        pieces_case{.name = "up", .first = "\x1b", .rest = "[A", .codes = "0 72"},
        pieces_case{.name = "alt_x", .first = "\x1b", .rest = "x", .codes = "0 45"},
        pieces_case{.name = "two_bytes", .first = "\xc3", .rest = "\xa7x", .codes = "231 120"},
        pieces_case{.name = "three_bytes", .first = "\xe2", .rest = "\x82\xacx", .codes = "63 120"},
        pieces_case{
            .name = "four_bytes", .first = "\xf0\x9f", .rest = "\x98\x80x", .codes = "63 120"}),
    fib_tests::case_name);

// The two devices share the terminal: closing the output leaves the input working, and the
// settings come back with the last of them.
TEST(console_devices, closing_the_output_leaves_the_input_to_the_end)
{
    int master = closed;
    int slave = closed;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    tcgetattr(slave, &before);
    const int out = e2e::temp_file();
    const pid_t pid = e2e::start({closed, out, closed},
                                 {.terminal = slave, .args = {"devices"}, .program = probe});
    ASSERT_TRUE(e2e::eventually([&] {
        termios now{};
        tcgetattr(slave, &now);
        return (now.c_lflag & (ICANON | ISIG)) == 0;
    }));
    ASSERT_EQ(write(master, "k", 1), 1);
    EXPECT_EQ(e2e::wait(pid).status, 0);
    EXPECT_EQ(e2e::contents(out), "107");
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    for (int fd : {out, master, slave}) {
        close(fd);
    }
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
