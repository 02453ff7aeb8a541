#include "platform/posix/signals.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace stand_in::signals {
namespace {

// Their default action neither ends nor stops the process.
constexpr std::array neither_ending_nor_stopping = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH};
// No handler can take these.
constexpr std::array uncatchable = {SIGKILL, SIGSTOP};
constexpr std::array stopping = {SIGTSTP, SIGTTIN, SIGTTOU};

hooks current{};
std::array<bool, NSIG> installed{}; // the signals that have our handler

bool is_one_of(int signal, const auto& list)
{
    return std::find(list.begin(), list.end(), signal) != list.end();
}

extern "C" void on_ending(int signal)
{
    current.put_back();
    // SA_RESETHAND put the default action back: the signal ends the process once this
    // handler has returned and it is no longer held.
    raise(signal);
}

extern "C" void on_stop(int signal);

extern "C" void on_continue(int)
{
    const int error = errno;
    current.take_again();
    errno = error;
}

struct sigaction ours(int signal)
{
    const bool stops = is_one_of(signal, stopping);
    struct sigaction action {};
    action.sa_handler = stops ? on_stop : on_ending;
    // No SA_RESTART: a change of the terminal that a stop interrupted is worked out anew,
    // from what the terminal holds once the process goes on.
    action.sa_flags = stops ? 0 : SA_RESETHAND;
    // Nothing else runs while a hook does; SIGTTOU among it, so that putting the
    // terminal back from the background does not stop the process.
    sigfillset(&action.sa_mask);
    return action;
}

// Every signal we installed a handler for to that handler, or to its default action.
void set_installed(bool to_ours)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (installed[signal]) {
            const struct sigaction action = to_ours ? ours(signal) : fallback;
            sigaction(signal, &action, nullptr);
        }
    }
}

sigset_t installed_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (installed[signal]) {
            sigaddset(&set, signal);
        }
    }
    return set;
}

extern "C" void on_stop(int signal)
{
    const int error = errno;
    current.put_back();
    // Stopped, the process leaves the terminal as the user had it, so every signal may
    // take its default action then: one that ends the process ends it as it goes on, as
    // it ends any stopped process, rather than waiting held behind this handler.
    set_installed(false);
    raise(signal);
    const sigset_t all = installed_set();
    // The process stops here, and goes on when it is continued.
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    set_installed(true);
    current.take_again();
    errno = error;
}

} // namespace

void install_handlers(hooks h) noexcept
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    current = h;
    // Each handler goes in with one call, and out again where another one was there before;
    // no signal comes in between.
    sigset_t all;
    sigset_t before_mask;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (installed[signal] || is_one_of(signal, neither_ending_nor_stopping) ||
            is_one_of(signal, uncatchable)) {
            continue;
        }
        const struct sigaction action = ours(signal);
        struct sigaction before {};
        // Some numbers are the C library's own and refuse any change.
        if (sigaction(signal, &action, &before) != 0) {
            continue;
        }
        installed[signal] = before.sa_handler == SIG_DFL;
        if (!installed[signal]) {
            sigaction(signal, &before, nullptr);
        }
    }
    // SIGCONT continues the process whatever its action; this one then looks at the terminal
    // again, after a stop of its own or one it had no hand in (SIGSTOP).
    struct sigaction continued {};
    continued.sa_handler = on_continue;
    continued.sa_flags = SA_RESTART;
    sigfillset(&continued.sa_mask);
    struct sigaction before {};
    if (sigaction(SIGCONT, &continued, &before) == 0 && before.sa_handler != SIG_DFL) {
        sigaction(SIGCONT, &before, nullptr);
    }
    sigprocmask(SIG_SETMASK, &before_mask, nullptr);
}

void ignore(int signal) noexcept
{
    // Taken off the list first: a stop that comes in between puts no handler back for it.
    installed[signal] = false;
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigaction(signal, &action, nullptr);
}

hold_back::hold_back()
{
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGTTOU);
    sigprocmask(SIG_BLOCK, &all, &before_);
}

hold_back::~hold_back()
{
    sigprocmask(SIG_SETMASK, &before_, nullptr);
}

} // namespace stand_in::signals
