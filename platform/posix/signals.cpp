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

// The handlers read this; once they are in, it is written only while every signal is held.
struct installed_handlers {
    bool done = false;
    hooks current{};
    std::array<bool, NSIG> ours{}; // the signals that have our ending or stopping handler
};

installed_handlers installed;

bool is_one_of(int signal, const auto& list)
{
    return std::find(list.begin(), list.end(), signal) != list.end();
}

extern "C" void on_ending(int signal)
{
    installed.current.put_back();
    // SA_RESETHAND put the default action back. Let through alone, the signal ends the
    // process here, before any signal held behind this handler: SIGCONT's, come meanwhile,
    // would run first and take the terminal again.
    raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

extern "C" void on_stop(int signal);

extern "C" void on_continue(int)
{
    const int error = errno;
    installed.current.take_again();
    errno = error;
}

// Nothing else runs while a hook does: every handler goes in with a full mask.
struct sigaction handler_for(int signal)
{
    const bool stops = is_one_of(signal, stopping);
    struct sigaction action {};
    if (signal == SIGCONT) {
        action.sa_handler = on_continue;
        action.sa_flags = SA_RESTART;
    } else {
        action.sa_handler = stops ? on_stop : on_ending;
        // No SA_RESTART: a read that a stop interrupted begins again once the terminal is
        // taken again for it.
        action.sa_flags = stops ? 0 : SA_RESETHAND;
    }
    sigfillset(&action.sa_mask);
    return action;
}

// Every signal we installed a handler for to that handler, or to its default action.
void set_ours(bool to_ours)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (installed.ours[signal]) {
            const struct sigaction action = to_ours ? handler_for(signal) : fallback;
            sigaction(signal, &action, nullptr);
        }
    }
}

sigset_t ours_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (installed.ours[signal]) {
            sigaddset(&set, signal);
        }
    }
    return set;
}

extern "C" void on_stop(int signal)
{
    const int error = errno;
    installed.current.put_back();
    // Stopped, the process leaves the terminal as the user had it, so every signal may
    // take its default action then: one that ends the process ends it as it goes on, as
    // it ends any stopped process, rather than waiting held behind this handler.
    set_ours(false);
    raise(signal);
    const sigset_t all = ours_set();
    // The process stops here, and goes on when it is continued.
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    set_ours(true);
    installed.current.take_again();
    errno = error;
}

// Installs our handler for `signal` with one call, and puts the one that was there back
// unless it was the default action; whether ours stays.
bool install(int signal)
{
    const struct sigaction action = handler_for(signal);
    struct sigaction before {};
    // Some numbers are the C library's own and refuse any change.
    if (sigaction(signal, &action, &before) != 0) {
        return false;
    }
    if (before.sa_handler != SIG_DFL) {
        sigaction(signal, &before, nullptr);
        return false;
    }
    return true;
}

} // namespace

void install_handlers(hooks h) noexcept
{
    if (installed.done) {
        return;
    }
    installed.done = true;
    installed.current = h;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (!is_one_of(signal, neither_ending_nor_stopping) && !is_one_of(signal, uncatchable)) {
            installed.ours[signal] = install(signal);
        }
    }
    // SIGCONT continues the process whatever its action, ignored too, and only a handler
    // tells of it: this one then looks at the terminal again, after a stop of its own or one
    // it had no hand in (SIGSTOP).
    const struct sigaction on_sigcont = handler_for(SIGCONT);
    sigaction(SIGCONT, &on_sigcont, nullptr);
}

bool handlers_installed() noexcept
{
    return installed.done;
}

void ignore(int signal) noexcept
{
    // Once the handlers are in, they read the list.
    const hold_back_once_installed signals_held_back;
    installed.ours[signal] = false;
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigaction(signal, &action, nullptr);
}

hold_back::hold_back()
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before_);
}

hold_back::~hold_back()
{
    sigprocmask(SIG_SETMASK, &before_, nullptr);
}

hold_back_once_installed::hold_back_once_installed()
{
    if (installed.done) {
        held_.emplace();
    }
}

} // namespace stand_in::signals
