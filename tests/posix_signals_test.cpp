// The stand-in's signal handlers and holds, in the test's own process: a signal that comes
// while the terminal is being changed waits until the change is done, and a stop puts the
// terminal back before it and takes it again after. Each test that installs the handlers
// does so in a child of its own (a death test), since they stay to the end.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/signals.h"
#include "tests/cases.h"

namespace {

using stand_in::signals::install_handlers;
using ::testing::KilledBySignal;

// What the hooks did, told on standard error as they run: write is safe in a handler.
template <std::size_t N> void tell(const char (&what)[N])
{
    (void)!write(STDERR_FILENO, what, N - 1);
}

volatile sig_atomic_t delivered = 0;

void count_delivery(int)
{
    delivered = 1;
}

// Has the test's own handler count SIGUSR1: the stand-in leaves a handled signal as it is.
void count_sigusr1()
{
    delivered = 0;
    struct sigaction counting {};
    counting.sa_handler = count_delivery;
    if (sigaction(SIGUSR1, &counting, nullptr) != 0) {
        throw std::runtime_error("sigaction");
    }
}

TEST(hold_back, keeps_a_signal_back_until_it_ends)
{
    count_sigusr1();
    {
        const stand_in::signals::hold_back held;
        raise(SIGUSR1);
        EXPECT_EQ(delivered, 0);
    }
    EXPECT_EQ(delivered, 1);
}

TEST(hold_back_once_installed, keeps_a_signal_back_once_the_handlers_are_in)
{
    EXPECT_EXIT(
        {
            count_sigusr1();
            install_handlers({[] {}, [] {}});
            {
                const stand_in::signals::hold_back_once_installed held;
                raise(SIGUSR1);
                if (delivered) {
                    tell("delivered in the hold");
                }
            }
            _exit(delivered ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$");
}

// A hook may change errno: the code that SIGCONT came in finds it as it left it.
TEST(signal_handlers, leave_errno_as_they_found_it)
{
    EXPECT_EXIT(
        {
            install_handlers({[] {}, [] { errno = EIO; }});
            errno = ENOENT;
            raise(SIGCONT);
            _exit(errno == ENOENT ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

volatile sig_atomic_t taking_again = 0;

// Hooks that tell what they do, and whether the terminal is put back within its taking again,
// during which SIGTERM comes.
void put_back_telling_whether_within()
{
    if (taking_again) {
        tell("put back within;");
    } else {
        tell("put back;");
    }
}

void take_again_as_sigterm_comes()
{
    taking_again = 1;
    raise(SIGTERM);
    taking_again = 0;
    tell("taken again;");
}

// SIGTERM comes while SIGCONT's hook takes the terminal again: its own hook runs after.
TEST(signal_handlers, let_no_signal_in_while_the_terminal_is_taken_again)
{
    EXPECT_EXIT(
        {
            install_handlers({put_back_telling_whether_within, take_again_as_sigterm_comes});
            raise(SIGCONT);
        },
        KilledBySignal(SIGTERM), "^taken again;put back;$");
}

// SIGCONT comes while an ending signal's hook puts the terminal back; the ending signal is
// numbered above it, so that the kernel would let SIGCONT's handler in first.
TEST(signal_handlers, end_the_process_before_a_sigcont_that_came_meanwhile_takes_the_terminal)
{
    static_assert(SIGVTALRM > SIGCONT);
    EXPECT_EXIT(
        {
            install_handlers({[] {
                                  tell("put back");
                                  raise(SIGCONT);
                              },
                              [] { tell(", taken again"); }});
            raise(SIGVTALRM);
        },
        KilledBySignal(SIGVTALRM), "^put back$");
}

struct stop_case : fib_tests::row {
    const char* name;
    stand_in::signals::hooks hooks;
    int while_stopped;  // sent while it is stopped, before SIGCONT; 0 for none
    int ended_by;       // the signal that ends it; 0 when it goes on to its end
    const char* told;   // what the hooks told, whole
    int stop = SIGTSTP; // raised `stops` times, each continued
    int stops = 1;
    bool sigcont_held = false; // from before the handlers are in
    int ignored = 0;           // once the handlers are in, and sent once it has gone on
};

// How a process ended, as an exit status: the signal that ended it, 0 for an exit with 0,
// 255 for anything else.
int status_telling(int status)
{
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 255;
}

// Hooks that tell that they ran.
constexpr stand_in::signals::hooks telling = {[] { tell("put back;"); },
                                              [] { tell("taken again;"); }};

// A process stopped by Ctrl+Z, or another stop signal, inside the stop's handler, and
// continued.
class a_stop : public ::testing::TestWithParam<stop_case> {};

TEST_P(a_stop, runs_the_hooks_around_it)
{
    const stop_case& c = GetParam();
    EXPECT_EXIT(
        {
            const pid_t stopping = fork();
            if (stopping < 0) {
                std::perror("fork");
                _exit(254);
            }
            if (stopping == 0) {
                // A group of its own, whose parent in another group of the session keeps it
                // from being orphaned: only then does a stop signal stop it.
                setpgid(0, 0);
                if (c.sigcont_held) {
                    sigset_t sigcont;
                    sigemptyset(&sigcont);
                    sigaddset(&sigcont, SIGCONT);
                    sigprocmask(SIG_BLOCK, &sigcont, nullptr);
                }
                install_handlers(c.hooks);
                if (c.ignored != 0) {
                    stand_in::signals::ignore(c.ignored);
                }
                for (int stop = 0; stop < c.stops; ++stop) {
                    raise(c.stop);
                }
                if (c.ignored != 0) {
                    raise(c.ignored);
                }
                _exit(0);
            }
            int status = 0;
            for (int stop = 0; stop < c.stops; ++stop) {
                if (waitpid(stopping, &status, WUNTRACED) != stopping || !WIFSTOPPED(status)) {
                    tell("not stopped");
                    _exit(status_telling(status));
                }
                if (c.while_stopped != 0) {
                    kill(stopping, c.while_stopped);
                }
                kill(stopping, SIGCONT);
            }
            if (waitpid(stopping, &status, 0) != stopping) {
                _exit(255);
            }
            _exit(status_telling(status));
        },
        ::testing::ExitedWithCode(c.ended_by), c.told);
}

INSTANTIATE_TEST_SUITE_P(
    signal_handlers, a_stop,
    ::testing::Values(stop_case{.name = "puts_back_and_takes_again",
                                .hooks = telling,
                                .while_stopped = 0,
                                .ended_by = 0,
                                // By the stop's handler, by SIGCONT's, or by both.
                                .told = "^put back;(taken again;)+$"},
                      // An ending signal ends a stopped process at once, as it ends any other.
                      stop_case{.name = "ends_at_a_hang_up_while_stopped",
                                .hooks = telling,
                                .while_stopped = SIGHUP,
                                .ended_by = SIGHUP,
                                .told = "^put back;$"},
                      // SIGTERM comes while the terminal is taken again: its own hook runs after.
                      stop_case{
                          .name = "lets_no_signal_in_while_taking_again",
                          .hooks = {put_back_telling_whether_within, take_again_as_sigterm_comes},
                          .while_stopped = 0,
                          .ended_by = SIGTERM,
                          .told = "^put back;taken again;put back;$"},
                      // Each stop signal, again and again: a read in the background stops the
                      // process with SIGTTIN, a setting of the terminal with SIGTTOU.
                      stop_case{.name = "puts_back_at_each_of_two_stops_by_sigttin",
                                .hooks = telling,
                                .while_stopped = 0,
                                .ended_by = 0,
                                .told = "^(put back;(taken again;)+){2}$",
                                .stop = SIGTTIN,
                                .stops = 2},
                      stop_case{.name = "puts_back_at_each_of_two_stops_by_sigttou",
                                .hooks = telling,
                                .while_stopped = 0,
                                .ended_by = 0,
                                .told = "^(put back;(taken again;)+){2}$",
                                .stop = SIGTTOU,
                                .stops = 2},
                      // No handler of SIGCONT runs while it is held: the stop's own takes the
                      // terminal again.
                      stop_case{.name = "takes_again_itself_with_sigcont_held",
                                .hooks = telling,
                                .while_stopped = 0,
                                .ended_by = 0,
                                .told = "^put back;taken again;$",
                                .sigcont_held = true},
                      // A signal ignored once the handlers are in stays ignored after a stop.
                      stop_case{.name = "leaves_a_signal_ignored_meanwhile_ignored",
                                .hooks = telling,
                                .while_stopped = 0,
                                .ended_by = 0,
                                .told = "^put back;(taken again;)+$",
                                .ignored = SIGPIPE}),
    fib_tests::case_name);

} // namespace
