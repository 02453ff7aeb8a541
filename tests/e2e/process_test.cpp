// The helpers that start and watch processes: no pid they were not given by a start of
// their own may reach a wait or a signal.

#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

#include "tests/e2e/process.h"

namespace {

// Waiting on them would signal a stranger once the patience ran out, or every process.
TEST(process, wait_refuses_a_pid_that_is_no_child)
{
    for (const pid_t pid : {pid_t{-1}, getpid()}) {
        EXPECT_THROW(e2e::wait(pid), std::invalid_argument) << pid;
    }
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

} // namespace
