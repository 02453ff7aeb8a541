#include "platform/posix/arrivals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/ioctl.h>

#include "platform/posix/blocking.h"

namespace stand_in::arrivals {
namespace {

// The signal an arrival raises. Its default action is to ignore it: the terminal signals its
// whole foreground group, and no other process of the group may die of one.
constexpr int arrival_signal = SIGURG;
// Arrivals noted at most; bytes of later ones count with the last.
constexpr std::size_t most_noted = 64;

// The handler writes the notes while noting, so they are atomic, and everything else
// changes them only with the signal held or while noting is off.
struct noted_arrivals {
    std::atomic<int> fd{-1};
    std::atomic<bool> noting{false};
    // How many bytes the terminal held after each arrival, in the order they came.
    std::array<std::atomic<std::uint32_t>, most_noted> ends{};
    std::atomic<std::size_t> count{0};
    // The key wait's reading of them: the bytes read, and the arrival of the next one.
    std::uint32_t read = 0;
    std::size_t arrival = 0;
};

noted_arrivals noted;

// The terminal holds `unread_now` bytes: one arrival more, if that is more than before.
void add(std::size_t unread_now)
{
    const auto end = static_cast<std::uint32_t>(unread_now);
    const std::size_t count = noted.count;
    if (end <= (count > 0 ? noted.ends[count - 1].load() : 0)) {
        return;
    }
    if (count == most_noted) {
        noted.ends[count - 1] = end;
        return;
    }
    noted.ends[count] = end;
    noted.count = count + 1;
}

extern "C" void on_arrival(int)
{
    const int error = errno;
    if (noted.noting) {
        add(unread(noted.fd));
    }
    errno = error;
}

bool signals_its_own = false; // the terminal on the descriptor raises arrival_signal

// Whether the terminal signals each arrival now.
bool signal_arrivals(int fd, bool on)
{
    static bool handled = false;
    if (on && !handled) {
        struct sigaction action {};
        action.sa_handler = on_arrival;
        action.sa_flags = SA_RESTART;
        handled = sigaction(arrival_signal, &action, nullptr) == 0;
    }
    int enable = on ? 1 : 0;
    return signals_its_own && handled && ioctl(fd, FIOASYNC, &enable) == 0;
}

void start_over()
{
    noted.count = 0;
    noted.read = 0;
    noted.arrival = 0;
}

} // namespace

void open(int fd)
{
    // Never enabled otherwise: the default signal, SIGIO, would end the process.
    signals_its_own = fcntl(fd, F_SETSIG, arrival_signal) == 0;
}

void note(int fd) noexcept
{
    forget();
    if (!signal_arrivals(fd, true)) {
        return;
    }
    noted.fd = fd;
    noted.noting = true;
    add(unread(fd));
}

void hand_over() noexcept
{
    if (!noted.noting) {
        forget();
        return;
    }
    noted.noting = false;
    signal_arrivals(noted.fd, false);
    // What came since the last signal was handled came in one arrival or more: taken as one.
    add(unread(noted.fd));
    noted.read = 0;
    noted.arrival = 0;
}

void forget() noexcept
{
    if (noted.noting) {
        noted.noting = false;
        signal_arrivals(noted.fd, false);
    }
    start_over();
}

std::optional<bool> took_byte() noexcept
{
    if (noted.arrival >= noted.count) {
        return std::nullopt;
    }
    ++noted.read;
    const bool more = noted.read < noted.ends[noted.arrival];
    if (!more) {
        ++noted.arrival;
    }
    return more;
}

} // namespace stand_in::arrivals
