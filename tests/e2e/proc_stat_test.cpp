// Reading /proc/PID/stat: the name may hold parentheses and spaces, and a line that is not
// whole gives nothing rather than a field from the wrong place.

#include <gtest/gtest.h>

#include <optional>

#include "tests/cases.h"
#include "tests/e2e/proc_stat.h"

namespace {

// A row that gives only a name and a line leaves `state` at 0, and so expects no result at all.
struct stat_case : fib_tests::row {
    const char* name;
    const char* line;
    char state = 0; // 0: nothing
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    pid_t foreground = 0;
    long ticks = 0;
};

class proc_stat_line : public ::testing::TestWithParam<stat_case> {};

TEST_P(proc_stat_line, gives_the_state_the_parent_the_groups_the_session_and_the_ticks)
{
    const stat_case& c = GetParam();
    const std::optional<e2e::proc_stat> stat = e2e::parse_proc_stat(c.line);
    // Stops the case on a mismatch, so the fields below are compared only where a result is both
    // expected and there.
    ASSERT_EQ(stat.has_value(), c.state != 0);
    if (stat) {
        EXPECT_EQ(stat->state, c.state);
        EXPECT_EQ(stat->parent, c.parent);
        EXPECT_EQ(stat->group, c.group);
        EXPECT_EQ(stat->session, c.session);
        EXPECT_EQ(stat->foreground, c.foreground);
        EXPECT_EQ(stat->ticks, c.ticks);
    }
}

// In the first line, R, 31, 2 and 3 are taken, 4 is skipped, 5 is the foreground group, 6 to 10
// are skipped, and 7 + 5 gives 12 ticks. In the second, stopping at the first ')' would give state
// S and parent 1 instead of T and 31. "42 (fib) " has its ')' at index 7 and a length of 9, so
// nothing is left to parse. The line cut short runs out at the terminal field, and the failed
// stream then fails the read of the times as well.
INSTANTIATE_TEST_SUITE_P(
    e2e, proc_stat_line,
    ::testing::Values(stat_case{.name = "plain_name",
                                .line = "42 (fib) R 31 2 3 4 5 6 7 8 9 10 7 5 0 0 20 0\n",
                                .state = 'R',
                                .parent = 31,
                                .group = 2,
                                .session = 3,
                                .foreground = 5,
                                .ticks = 12},
                      stat_case{.name = "name_with_parentheses_and_spaces",
                                .line = "42 (a) S 1 (b)) T 31 2 3 4 5 6 7 8 9 10 7 5 0 0 20 0\n",
                                .state = 'T',
                                .parent = 31,
                                .group = 2,
                                .session = 3,
                                .foreground = 5,
                                .ticks = 12},
                      stat_case{.name = "no_end_of_the_name", .line = "42 (fib"},
                      stat_case{.name = "nothing_after_the_name", .line = "42 (fib) "},
                      stat_case{.name = "cut_short_before_the_times", .line = "42 (fib) R 1 2 3"},
                      stat_case{.name = "empty", .line = ""}),
    fib_tests::case_name);

} // namespace
