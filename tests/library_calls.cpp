// Without <unistd.h>: hardened, it defines read() inline in terms of the library's own.
#include "tests/library_calls.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/types.h>
#include <termios.h>

// Puts test-controlled wrappers in front of three C library calls. Each checks the shared
// library_calls variables, then forwards to the real function, looked up on the first call that
// gets that far and kept in a static. One-shot settings are reset here as they fire.
extern "C" ssize_t read(int fd, void* buffer, size_t size);
// Without <poll.h> too, for the same reason; nfds_t is an unsigned long.
struct pollfd;
extern "C" int poll(pollfd* fds, unsigned long count, int milliseconds);

namespace {

// The library's own definition of `name`, which the program's own hides.
template <class Call> Call library_call(const char* name)
{
    // RTLD_NEXT searches past this program's own definition; finding that one would make the
    // wrapper call itself forever.
    void* const call = dlsym(RTLD_NEXT, name);
    if (call == nullptr) {
        std::abort();
    }
    return reinterpret_cast<Call>(call);
}

} // namespace

extern "C" int tcsetattr(int fd, int when, const termios* t) noexcept
{
    if (library_calls::refuse_settings) {
        errno = EIO;
        return -1;
    }
    static const auto call = library_call<int (*)(int, int, const termios*)>("tcsetattr");
    const int result = call(fd, when, t);
    if (const int signal = library_calls::signal_once_set; signal != 0) {
        // Cleared before raising, so a handler that calls tcsetattr again does not raise it twice.
        library_calls::signal_once_set = 0;
        raise(signal);
    }
    return result;
}

extern "C" ssize_t read(int fd, void* buffer, size_t size)
{
    // Set to 1, the first read passes and leaves 0; the second fails and leaves -1.
    if (library_calls::reads_before_a_failure == 0) {
        library_calls::reads_before_a_failure = -1;
        errno = EIO;
        return -1;
    }
    if (library_calls::reads_before_a_failure > 0) {
        --library_calls::reads_before_a_failure;
    }
    static const auto call = library_call<ssize_t (*)(int, void*, size_t)>("read");
    return call(fd, buffer, size);
}

extern "C" int poll(pollfd* fds, unsigned long count, int milliseconds)
{
    const bool timed = milliseconds > 0;
    if (timed && library_calls::before_a_timed_poll != nullptr) {
        library_calls::before_a_timed_poll(milliseconds);
    }
    static const auto call = library_call<int (*)(pollfd*, unsigned long, int)>("poll");
    const int ready = call(fds, count, milliseconds);
    // Ready descriptors or an error add nothing; two expired waits of 100 add 200.
    if (timed && ready == 0) {
        library_calls::milliseconds_run_out += milliseconds;
    }
    return ready;
}
