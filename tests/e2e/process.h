// Running the built program with chosen standard descriptors, and watching it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/e2e/files.h"

namespace e2e {

// The programs built here are foreign to the machine in a cross build: they run under the
// emulator that the build names, which cannot do all that a kernel does, and is far slower.
inline const std::vector<std::string> emulator = {FIB_EMULATOR};
inline const bool emulated = !emulator.empty();
inline const std::chrono::seconds patience{emulated ? 300 : 30};
// The built program's command, as a line typed to a shell.
std::string fib_command_line();

struct launch {
    int terminal = closed;         // becomes its controlling terminal
    std::vector<std::string> args; // after the program's name
    int ignored = 0;               // a signal it starts with ignored
    std::string program = FIB_PATH;
    // Runs it as a job-control shell runs a job: in a process group of its own in the
    // foreground, with a parent that waits in the session, so that stop signals stop it.
    // Its pid is then the waiting parent's.
    bool as_job = false;
    // With as_job: the job starts in the background, as after "&".
    bool in_background = false;
};
// Starts a program, the built one unless told otherwise, in a session of its own with
// `fds` as its descriptors 0, 1 and 2, and with no core dumps. Throws when it can't: a pid
// that no process has must never reach a signal.
pid_t start(const std::array<int, 3>& fds, const launch& how = {});

struct ending {
    bool exited = false;
    int status = -1; // the exit status, or the signal that ended it
};
// Waits for the program to end. Throws for a pid that is no child of this process waiting
// to be waited for; and, having killed it, when it does not end: at rest it never can, or it
// took longer than `patience`.
ending wait(pid_t pid);
// Whether a child started here has not ended yet; it stays to be waited for either way.
bool running(pid_t pid);
// Sends `signal` to `pid`: a child started here and not waited for yet, or a process in the
// session such a child leads, as every process it starts is. Throws for any other pid, which
// may be a stranger's or name a whole group, and when the signal can't be sent.
void send_signal(pid_t pid, int signal);
// The state letter of /proc/PID/stat: R while it computes, S while it waits, `gone` once
// there is no such process.
inline constexpr char gone = '?';
char state_of(pid_t pid);
// The processor time it has used, in clock ticks; 0 once it has gone.
long ticks_of(pid_t pid);
// How many bytes its reads have taken in all; -1 once it has gone.
long long bytes_read_by(pid_t pid);
// Whether it sleeps in a poll, as the key wait does until a byte comes, and while it waits for
// the rest of a key; an emulated program as much as a native one.
bool sleeps_polling(pid_t pid);
// The signals it has a handler for, as a mask whose bit N-1 stands for signal N. An
// emulator catches every signal itself. Throws once it has gone.
std::uint64_t caught_signals_of(pid_t pid);

// Why the processes of the session that `pid` is in can do nothing more until the test types,
// writes or signals: none is left but zombies, or each sleeps where only that can wake it (a
// read of a terminal or a pipe, a poll with no time limit, a wait for a child), and their
// terminals hold nothing to read. Empty while any may still go on by itself: one that runs,
// is stopped, or sleeps elsewhere (a timer, a write) may yet bring what a wait waits for. A
// pipe's other end is taken for the test's, or for a process of the session.
std::string at_rest(pid_t pid);

// Repeats `check` until it holds or `patience` runs out.
template <class Check> bool eventually(Check check)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        struct timespec pause = {0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

// As eventually(check), and gives up at once when the session of `pid` is at rest and
// `check` still fails: nothing more can come. `why` then says what it gave up on.
template <class Check> bool eventually(Check check, pid_t pid, std::string& why)
{
    bool held = false;
    std::string rest;
    eventually([&] {
        held = check();
        if (!held && !(rest = at_rest(pid)).empty()) {
            // At rest nothing changes by itself: one more look is the last word.
            held = check();
            return true;
        }
        return held;
    });
    if (!held) {
        why = rest.empty() ? "still not so after " + std::to_string(patience.count()) + " s"
                           : "nothing more can come: " + rest;
    }
    return held;
}

} // namespace e2e
