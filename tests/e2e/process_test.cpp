// The helpers that start and watch processes: no pid they were not given by a start of
// their own may reach a wait or a signal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/e2e/process.h"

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

} // namespace
