// The built program with its standard descriptors on files, pipes, the null device, or closed,
// and a write that the system takes in parts. It runs without a controlling terminal here, so
// the key wait ends at once, but beside a pseudo-terminal as its console where its output or
// error is closed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "tests/cases.h"
#include "tests/dialogue_texts.h"
#include "tests/e2e/files.h"
#include "tests/e2e/process.h"
#include "tests/e2e/pty.h"

namespace {

using e2e::closed;
using e2e::console_session;
using e2e::tty;
using fib_tests::label;
using fib_tests::out_of_range;
using fib_tests::prompt;

struct run_result {
    e2e::ending end;
    std::string out;
    std::string err;
};

// Standard input from a file holding `typed`, output and error to files.
run_result run_with_files(const std::string& typed, const std::vector<std::string>& args = {})
{
    const int in = e2e::temp_file(typed);
    const int out = e2e::temp_file();
    const int err = e2e::temp_file();
    const pid_t pid = e2e::start({in, out, err}, {.args = args});
    run_result r{e2e::wait(pid), e2e::contents(out), e2e::contents(err)};
    for (int fd : {in, out, err}) {
        close(fd);
    }
    return r;
}

off_t size_of(int fd)
{
    struct stat st {};
    fstat(fd, &st);
    return st.st_size;
}

TEST(program, writes_the_exact_bytes_to_a_file)
{
    const run_result r = run_with_files("10\n");
    EXPECT_TRUE(r.end.exited);
    EXPECT_EQ(r.end.status, 0);
    EXPECT_EQ(r.out, prompt + label + "55");
    EXPECT_TRUE(r.err.empty());
}

TEST(program, shows_the_largest_term_that_fits)
{
    EXPECT_EQ(run_with_files("46\n").out, prompt + label + "1836311903");
}

TEST(program, ignores_its_arguments)
{
    const run_result r = run_with_files("10\n", {"7", "--help", "-"});
    EXPECT_EQ(r.end.status, 0);
    EXPECT_EQ(r.out, prompt + label + "55");
}

struct no_term_case : fib_tests::row {
    const char* name;
    const char* typed;
};

class no_term : public ::testing::TestWithParam<no_term_case> {};

TEST_P(no_term, says_so_and_fails)
{
    const run_result r = run_with_files(GetParam().typed);
    EXPECT_TRUE(r.end.exited);
    EXPECT_EQ(r.end.status, 1);
    EXPECT_EQ(r.out, prompt);
    EXPECT_EQ(r.err, out_of_range);
}

INSTANTIATE_TEST_SUITE_P(
    program, no_term,
    ::testing::Values(no_term_case{.name = "no_input", .typed = ""},
                      no_term_case{.name = "letters", .typed = "abc\n"},
                      no_term_case{.name = "zero", .typed = "0\n"},
                      no_term_case{.name = "negative", .typed = "-3\n"},
                      no_term_case{.name = "past_the_last_term", .typed = "47\n"},
                      no_term_case{.name = "wrapping_digits", .typed = "99999999999\n"}),
    fib_tests::case_name);

// The position lies right after the consumed characters, also when removed carriage returns
// ended an earlier 512-byte read, and beyond 2 GiB, in a sparse file.
struct hand_back_case : fib_tests::row {
    const char* name;
    std::string typed;
    off_t position;
    off_t start = 0;
};

class hand_back : public ::testing::TestWithParam<hand_back_case> {};

TEST_P(hand_back, leaves_a_shared_file_right_after_the_number)
{
    const hand_back_case& c = GetParam();
    const int in = e2e::temp_file();
    (void)!pwrite(in, c.typed.data(), c.typed.size(), c.start);
    lseek(in, c.start, SEEK_SET);
    const int out = e2e::temp_file();
    e2e::wait(e2e::start({in, out, out}));
    EXPECT_EQ(lseek(in, 0, SEEK_CUR), c.position);
    close(in);
    close(out);
}

INSTANTIATE_TEST_SUITE_P(program, hand_back,
                         ::testing::Values(
                             hand_back_case{
                                 .name = "line_and_more", .typed = "10\r\nmore\r\n", .position = 2},
                             hand_back_case{.name = "number_at_the_end_of_a_read",
                                            .typed = std::string(510, ' ') + "5\r\r\nREST",
                                            .position = 511},
                             hand_back_case{.name = "two_reads_of_line_ends_then_ctrl_z",
                                            .typed = std::string(1022, '\n') + "\r\r\r\x1a",
                                            .position = 1022},
                             hand_back_case{.name = "beyond_2_gib",
                                            .typed = "10\r\nmore\r\n",
                                            .position = 3'000'000'002,
                                            .start = 3'000'000'000}),
                         fib_tests::case_name);

// Writes `count` copies of `byte` to the pipe `fd`, which `reader` reads: false once the
// reader has gone, or sleeps with the pipe full and has taken nothing for as long as the
// patience lasts. A reader that a busy machine keeps waiting to run is given all the time
// it needs.
bool feed(int fd, pid_t reader, char byte, std::int64_t count)
{
    const std::string chunk(1 << 16, byte);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const auto sigpipe = signal(SIGPIPE, SIG_IGN); // a reader that has gone fails the write
    const auto wait_ms = static_cast<int>(std::chrono::milliseconds(e2e::patience).count());
    pollfd ready{fd, POLLOUT, 0};
    long long taken = e2e::bytes_read_by(reader);
    while (count > 0) {
        const int polled = poll(&ready, 1, wait_ms);
        if (polled == 0) {
            const long long taken_now = e2e::bytes_read_by(reader);
            const char state = e2e::state_of(reader);
            if (taken_now != taken || state == 'R' || state == 'D') {
                taken = taken_now;
                continue;
            }
            break;
        }
        if (polled < 0) {
            break;
        }
        const ssize_t n = write(fd, chunk.data(), std::min<std::size_t>(count, chunk.size()));
        if (n <= 0) {
            break;
        }
        count -= n;
    }
    signal(SIGPIPE, sigpipe);
    return count == 0;
}

// More carriage returns after the number than a 32-bit count holds.
TEST(program, reads_a_number_followed_by_more_than_2_gib_of_carriage_returns)
{
    e2e::pipe_ends in = e2e::make_pipe();
    const int out = e2e::temp_file();
    const int err = e2e::temp_file();
    const pid_t pid = e2e::start({in.read, out, err});
    e2e::close_fd(in.read);
    EXPECT_TRUE(feed(in.write, pid, '1', 1));
    EXPECT_TRUE(feed(in.write, pid, '\r', (std::int64_t{1} << 31) + 1000));
    e2e::close_fd(in.write);
    const e2e::ending end = e2e::wait(pid);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(e2e::contents(out), prompt + label + "1");
    EXPECT_EQ(e2e::contents(err), ""); // no report of a sanitizer either
    close(out);
    close(err);
}

// A standard descriptor on a pipe or on a regular file.
struct pipe_or_file : fib_tests::row {
    const char* name;
    bool pipe;
};

const auto pipe_and_file = ::testing::Values(pipe_or_file{.name = "pipe", .pipe = true},
                                             pipe_or_file{.name = "file", .pipe = false});

class on_output : public ::testing::TestWithParam<pipe_or_file> {};

// The prompt must reach a pipe or a file before the program waits for the number.
TEST_P(on_output, the_prompt_comes_before_reading)
{
    const bool to_pipe = GetParam().pipe;
    e2e::pipe_ends in = e2e::make_pipe();
    e2e::pipe_ends out_pipe = e2e::make_pipe();
    const int out = to_pipe ? out_pipe.write : e2e::temp_file();
    const pid_t pid = e2e::start({in.read, out, out});
    e2e::close_fd(in.read);
    std::string seen;
    if (to_pipe) {
        e2e::close_fd(out_pipe.write);
        char chunk[64];
        while (seen.size() < prompt.size()) {
            const ssize_t n = read(out_pipe.read, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            seen.append(chunk, static_cast<std::size_t>(n));
        }
    } else {
        EXPECT_TRUE(
            e2e::eventually([&] { return size_of(out) >= static_cast<off_t>(prompt.size()); }));
        seen = e2e::contents(out);
    }
    EXPECT_EQ(seen, prompt);
    EXPECT_TRUE(e2e::running(pid));
    (void)!write(in.write, "10\n", 3);
    e2e::close_fd(in.write);
    if (to_pipe) {
        seen += e2e::read_to_end(out_pipe.read);
        e2e::close_fd(out_pipe.read);
    }
    EXPECT_EQ(e2e::wait(pid).status, 0);
    EXPECT_EQ(to_pipe ? seen : e2e::contents(out), prompt + label + "55");
    if (!to_pipe) {
        close(out);
    }
}

INSTANTIATE_TEST_SUITE_P(program, on_output, pipe_and_file, fib_tests::case_name);

TEST(program, reads_the_number_from_a_pipe_across_writes)
{
    e2e::pipe_ends in = e2e::make_pipe();
    const int out = e2e::temp_file();
    const pid_t pid = e2e::start({in.read, out, out});
    e2e::close_fd(in.read);
    for (const char* part : {"  \n", "1", "2\r\n"}) {
        (void)!write(in.write, part, std::char_traits<char>::length(part));
    }
    e2e::close_fd(in.write);
    EXPECT_EQ(e2e::wait(pid).status, 0);
    EXPECT_EQ(e2e::contents(out), prompt + label + "144");
    close(out);
}

// A 0x1A ends the input there: the CR after it asks for no partner, which a pipe kept open
// would never send.
TEST(program, ends_the_input_at_ctrl_z_on_a_pipe_kept_open)
{
    e2e::pipe_ends in = e2e::make_pipe();
    const int out = e2e::temp_file();
    const pid_t pid = e2e::start({in.read, out, out});
    e2e::close_fd(in.read);
    ASSERT_EQ(write(in.write, "12\x1a\r", 4), 4);
    EXPECT_EQ(e2e::wait(pid).status, 0);
    EXPECT_EQ(e2e::contents(out), prompt + label + "144");
    e2e::close_fd(in.write);
    close(out);
}

class on_input : public ::testing::TestWithParam<pipe_or_file> {};

// End of input during the look-ahead after a trailing carriage return is end of input.
TEST_P(on_input, takes_a_number_whose_input_ends_in_a_carriage_return)
{
    const bool from_a_pipe = GetParam().pipe;
    e2e::pipe_ends pipe = e2e::make_pipe();
    const int in = from_a_pipe ? pipe.read : e2e::temp_file("10\r");
    const int out = e2e::temp_file();
    const pid_t pid = e2e::start({in, out, out});
    if (from_a_pipe) {
        (void)!write(pipe.write, "10\r", 3);
        e2e::close_fd(pipe.write);
    }
    EXPECT_EQ(e2e::wait(pid).status, 0);
    EXPECT_EQ(e2e::contents(out), prompt + label + "55");
    e2e::close_fd(pipe.read);
    e2e::close_fd(pipe.write);
    if (!from_a_pipe) {
        close(in);
    }
    close(out);
}

INSTANTIATE_TEST_SUITE_P(program, on_input, pipe_and_file, fib_tests::case_name);

TEST(program, on_the_null_device_runs_as_usual)
{
    const int in = e2e::temp_file("10\n");
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    EXPECT_EQ(e2e::wait(e2e::start({in, null, null})).status, 0);
    close(in);
    close(null);
}

// Standard output that is lost: no handle at all, or a pipe or a socket whose other end has
// gone. Each write then fails, and the program is not killed for it.
int no_output()
{
    return closed;
}

int pipe_whose_reader_has_gone()
{
    e2e::pipe_ends ends = e2e::make_pipe();
    e2e::close_fd(ends.read);
    return ends.write;
}

int socket_whose_peer_has_gone()
{
    int ends[2] = {closed, closed};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw std::system_error(errno, std::generic_category(), "socket pair");
    }
    close(ends[1]);
    return ends[0];
}

struct lost_output_case : fib_tests::row {
    const char* name;
    int (*open)();
};

class lost_output : public ::testing::TestWithParam<lost_output_case> {};

TEST_P(lost_output, fails_quietly)
{
    const int in = e2e::temp_file("10\n");
    const int err = e2e::temp_file();
    int out = GetParam().open();
    const e2e::ending end = e2e::wait(e2e::start({in, out, err}));
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(e2e::contents(err), "");
    e2e::close_fd(out);
    close(in);
    close(err);
}

INSTANTIATE_TEST_SUITE_P(program, lost_output,
                         ::testing::Values(lost_output_case{.name = "closed", .open = no_output},
                                           lost_output_case{.name = "pipe_whose_reader_has_gone",
                                                            .open = pipe_whose_reader_has_gone},
                                           lost_output_case{.name = "socket_whose_peer_has_gone",
                                                            .open = socket_whose_peer_has_gone}),
                         fib_tests::case_name);

TEST(terminal, a_closed_standard_output_stays_closed)
{
    console_session t;
    t.start({tty, closed, tty});
    t.type("3\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    e2e::expect_a_key_ends_it_restored(t, "k", 2);
    t.drain();
    EXPECT_EQ(t.screen().find(e2e::shown(fib_tests::prompt)), std::string::npos);
    EXPECT_EQ(t.screen().find(e2e::shown(fib_tests::label)), std::string::npos);
}

TEST(terminal, a_closed_standard_error_stays_closed)
{
    console_session t;
    t.start({tty, tty, closed});
    ASSERT_TRUE(t.shows_the_prompt());
    t.type("0\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    e2e::expect_a_key_ends_it_restored(t, "k", 1);
    t.drain();
    EXPECT_EQ(t.screen().find(e2e::shown(fib_tests::out_of_range)), std::string::npos);
}

TEST(program, with_standard_input_closed_finds_no_number)
{
    const int out = e2e::temp_file();
    const int err = e2e::temp_file();
    const e2e::ending end = e2e::wait(e2e::start({closed, out, err}));
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(e2e::contents(out), prompt);
    EXPECT_EQ(e2e::contents(err), out_of_range);
    close(out);
    close(err);
}

// A non-blocking standard output that is full: the program waits for room, as the home
// platform's write blocks, and the descriptor keeps its flags.
TEST(program, waits_for_room_on_a_full_non_blocking_output)
{
    const int in = e2e::temp_file("10\n");
    e2e::pipe_ends out = e2e::make_pipe();
    fcntl(out.write, F_SETFL, fcntl(out.write, F_GETFL) | O_NONBLOCK);
    const std::string filler = e2e::fill(out.write);
    const pid_t pid = e2e::start({in, out.write, out.write});
    // Blocked on the full pipe, or, had the write failed at once, ended.
    ASSERT_TRUE(e2e::eventually([&] {
        const char state = e2e::state_of(pid);
        return state == 'S' || state == 'Z';
    }));
    const std::string expected = filler + prompt + label + "55";
    std::string seen;
    fcntl(out.read, F_SETFL, O_NONBLOCK);
    e2e::eventually([&] {
        char chunk[4096];
        for (ssize_t n; (n = read(out.read, chunk, sizeof chunk)) > 0;) {
            seen.append(chunk, static_cast<std::size_t>(n));
        }
        return seen.size() >= expected.size() || e2e::state_of(pid) == 'Z';
    });
    ASSERT_GE(seen.size(), filler.size());
    EXPECT_EQ(seen.substr(filler.size()), prompt + label + "55");
    EXPECT_EQ(e2e::wait(pid).status, 0);
    EXPECT_NE(fcntl(out.write, F_GETFL) & O_NONBLOCK, 0);
    e2e::close_fd(out.read);
    e2e::close_fd(out.write);
    close(in);
}

// The stand-in's WriteFile, through the console layer's probe: a non-blocking pipe takes no
// more than it has room for, so most write() calls of a large write take part of it.
TEST(write_file, delivers_every_byte_through_writes_that_take_part)
{
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    const int in = e2e::temp_file(bytes);
    e2e::pipe_ends out = e2e::make_pipe();
    fcntl(out.write, F_SETFL, fcntl(out.write, F_GETFL) | O_NONBLOCK);
    const pid_t pid =
        e2e::start({in, out.write, closed}, {.args = {"copy"}, .program = PROBE_PATH});
    e2e::close_fd(out.write);
    const std::string seen = e2e::read_to_end(out.read);
    EXPECT_EQ(e2e::wait(pid).status, 0);
    EXPECT_EQ(seen.size(), bytes.size());
    EXPECT_TRUE(seen == bytes); // no diff of a mebibyte on failure
    e2e::close_fd(out.read);
    close(in);
}

} // namespace
