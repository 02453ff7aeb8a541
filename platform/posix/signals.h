// The signals that would end or stop the process while the terminal is set for a read. The
// console installs no handler of its own; these only put the terminal right on the way out
// and let the default action follow.
#pragma once

#include <csignal>
#include <optional>

namespace stand_in::signals {

// Both run inside a signal handler, with every signal held, so they may only make
// async-signal-safe calls.
struct hooks {
    void (*put_back)();   // before the process ends or stops
    void (*take_again)(); // after it continued, from a stop of any kind
};

// From now on, every signal whose default action ends the process (all but SIGKILL, which
// can't be caught) and every stop signal but SIGSTOP calls the hooks first, and SIGCONT,
// ignored or not, calls take_again; any other signal that was ignored or handled at that
// moment stays as it was.
// The handlers stay to the end: once the terminal is let go, the hooks find nothing to do,
// and each signal takes its default action as before. A second call changes nothing.
// Called with every signal held (hold_back), so that no signal comes in between.
void install_handlers(hooks h) noexcept;
bool handlers_installed() noexcept;

// From now on `signal` is ignored, with or without the handlers, and across stops.
void ignore(int signal) noexcept;

// Holds every signal back while it lives, so that no hook sees a change half made.
class hold_back {
public:
    hold_back();
    ~hold_back();
    hold_back(const hold_back&) = delete;
    hold_back& operator=(const hold_back&) = delete;

private:
    sigset_t before_;
};

// The same once the handlers are in: before, no handler can see a change half made.
class hold_back_once_installed {
public:
    hold_back_once_installed();

private:
    std::optional<hold_back> held_;
};

} // namespace stand_in::signals
