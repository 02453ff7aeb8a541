// The helpers that start and watch processes: no pid they were not given by a start of
// their own may reach a wait or a signal.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/cases.h"
#include "tests/dialogue_texts.h"
#include "tests/e2e/files.h"
#include "tests/e2e/process.h"
#include "tests/e2e/pty.h"

namespace {

// Waiting on them would signal a stranger once the patience ran out, or every process; a
// signal sent to them would reach a stranger, a whole group, or every process. (Signal 0
// only asks whether it could be sent.)
TEST(process, wait_and_send_signal_refuse_a_pid_not_started_here)
{
    for (const pid_t pid : {pid_t{-1}, pid_t{0}, pid_t{1}, getpid(), getppid()}) {
        EXPECT_THROW(e2e::wait(pid), std::invalid_argument) << pid;
        EXPECT_THROW(e2e::send_signal(pid, 0), std::invalid_argument) << pid;
    }
}

// With no descriptor left to make, each helper that makes one throws: -1 would pass for a
// closed descriptor, and a test of that case would pass in its place.
TEST(process, helpers_throw_when_no_descriptor_is_left)
{
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    const int lowest_free = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest_free, 0);
    close(lowest_free);
    rlimit none_left = before;
    none_left.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none_left), 0);
    EXPECT_THROW(e2e::temp_file("x"), std::runtime_error);
    EXPECT_THROW(e2e::make_pipe(), std::runtime_error);
    EXPECT_THROW(e2e::start({STDERR_FILENO, e2e::closed, e2e::closed}), std::runtime_error);
    EXPECT_THROW(e2e::start({e2e::closed, e2e::closed, e2e::closed}, {.as_job = true}),
                 std::runtime_error);
    setrlimit(RLIMIT_NOFILE, &before);
}

// A look at a child that has ended leaves it to be waited for.
TEST(process, running_leaves_an_ended_child_to_wait)
{
    const pid_t pid = e2e::start({e2e::closed, e2e::closed, e2e::closed}, {.program = "/bin/true"});
    ASSERT_TRUE(e2e::eventually([&] { return e2e::state_of(pid) == 'Z'; }));
    EXPECT_FALSE(e2e::running(pid));
    const e2e::ending end = e2e::wait(pid);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
}

// What a failed wait says: the reason it gave up names a rest, not the patience run out.
void expect_a_rest_told(const ::testing::AssertionResult& waited, const std::string& wanted,
                        const std::string& rest, const std::string& on_the_screen)
{
    ASSERT_FALSE(waited);
    const std::string message = waited.message();
    EXPECT_NE(message.find("waited for the screen to show " + wanted), std::string::npos)
        << message;
    EXPECT_NE(message.find("nothing more can come: process "), std::string::npos) << message;
    EXPECT_NE(message.find(rest), std::string::npos) << message;
    const std::size_t at = message.find("the screen: ");
    EXPECT_NE(message.find(on_the_screen, at), std::string::npos) << message;
}

// A program that has ended shows no more: a wait for another screen gives up at once.
TEST(process, a_wait_for_a_screen_gives_up_once_the_program_has_ended)
{
    e2e::console_session t;
    t.start({e2e::tty, e2e::tty, e2e::tty}, {.args = {"seen"}, .program = "/bin/echo"});
    expect_a_rest_told(t.shows("unseen"), "\"unseen\"", "have ended", "\"seen\\r\\n\"");
}

// Nor does one that sleeps reading the terminal, which holds nothing for it.
TEST(process, a_wait_for_a_screen_gives_up_while_the_program_waits_reading_another)
{
    e2e::console_session t;
    t.start();
    ASSERT_TRUE(t.shows_the_prompt());
    expect_a_rest_told(t.shows("Aqui"), "\"Aqui\"", "reads the terminal",
                       "Qual numero da sequencia de fibonacci quer ver?\\t\"");
    // Nor does it ever end by itself.
    try {
        e2e::wait(t.pid());
        ADD_FAILURE() << "the wait for its end returned";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("nothing more can come"), std::string::npos)
            << e.what();
    }
}

// A program that computes, or sleeps on a timer, may yet bring what a wait waits for.
TEST(process, no_rest_while_the_program_computes_or_sleeps_on_a_timer)
{
    e2e::console_session t;
    ASSERT_TRUE(t.start_and_answer_without_waiting("45\r"));
    ASSERT_TRUE(t.computing());
    EXPECT_EQ(e2e::at_rest(t.pid()), "") << "computing";
    const pid_t sleeper =
        e2e::start({e2e::closed, e2e::closed, e2e::closed}, {.args = {"60"}, .program = "sleep"});
    ASSERT_TRUE(e2e::eventually([&] { return e2e::state_of(sleeper) == 'S'; }));
    EXPECT_EQ(e2e::at_rest(sleeper), "") << "sleeping on a timer";
    e2e::send_signal(sleeper, SIGKILL);
    EXPECT_EQ(e2e::wait(sleeper).status, SIGKILL);
}

struct escape_case : fib_tests::row {
    const char* name;
    std::string bytes;
    std::string shown;
};

class escaped_bytes : public ::testing::TestWithParam<escape_case> {};

TEST_P(escaped_bytes, show_each_control_byte_and_are_cut_in_the_middle)
{
    EXPECT_EQ(e2e::escaped(GetParam().bytes, 10), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    e2e, escaped_bytes,
    ::testing::Values(
        escape_case{.name = "controls", .bytes = "a\r\n\tb", .shown = "\"a\\r\\n\\tb\""},
        escape_case{.name = "others_in_hex", .bytes = "\x1b\x7f", .shown = "\"\\x1b\\x7f\""},
        escape_case{.name = "high_and_nul_in_hex",
                    .bytes = std::string("\xff\0", 2),
                    .shown = "\"\\xff\\x00\""},
        escape_case{.name = "quote_and_backslash", .bytes = "\"\\", .shown = "\"\\\"\\\\\""},
        escape_case{.name = "as_long_as_kept", .bytes = "0123456789", .shown = "\"0123456789\""},
        escape_case{.name = "longer",
                    .bytes = "0123456789ab",
                    .shown = "\"01234\" ... (2 bytes left out) ... \"789ab\""},
        escape_case{.name = "cut_by_what_is_shown",
                    .bytes = "\r\r\r\r\r\r",
                    .shown = "\"\\r\\r\" ... (2 bytes left out) ... \"\\r\\r\""}),
    fib_tests::case_name);

} // namespace
