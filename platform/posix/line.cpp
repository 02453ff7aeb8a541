#include "platform/posix/line.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/blocking.h"
#include "platform/posix/terminal.h"

namespace stand_in {
namespace {

// The longest line a terminal gathers.
constexpr std::size_t line_max = 4096;

// What a read could not take of the line, for the next reads.
struct rest_of_a_line {
    std::array<std::uint8_t, line_max> bytes{};
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Zeros from the image, not from start-up code: nothing touches its pages until a long line.
constinit rest_of_a_line rest;

// Whether `count` bytes that a read of up to `asked` brought end the line. A terminal set to
// gather lines hands over one line at most, and keeps the rest of one longer than the read;
// otherwise each read is a line of its own.
bool ends_line(const std::uint8_t* bytes, std::size_t count, std::size_t asked)
{
    const termios t = terminal::settings();
    if ((t.c_lflag & ICANON) == 0 || count < asked) {
        return true;
    }
    const cc_t last = bytes[count - 1];
    const auto is = [&](int index) {
        return t.c_cc[index] != _POSIX_VDISABLE && t.c_cc[index] == last;
    };
    return last == '\n' || is(VEOL) || is(VEOL2);
}

// Takes what is left of the line from the terminal, which holds it whole by now.
void hold_rest(int fd)
{
    rest = {};
    while (rest.end < line_max && unread(fd) > 0) {
        std::uint8_t* at = rest.bytes.data() + rest.end;
        const std::size_t asked = line_max - rest.end;
        const ssize_t n = read_blocking(fd, at, asked);
        if (n <= 0) {
            return;
        }
        rest.end += static_cast<std::size_t>(n);
        if (ends_line(at, static_cast<std::size_t>(n), asked)) {
            return;
        }
    }
}

// Keys typed while the terminal was left raw wait in it as typed: none of them ends a line,
// Enter not even once line input is set. Those up to the first Enter are the line, ended by
// it, and held as the rest of a line is; what follows stays for the next reader.
void take_typed_raw(int fd)
{
    rest = {};
    while (rest.end < line_max && unread(fd) > 0) {
        if (read_blocking(fd, rest.bytes.data() + rest.end, 1) != 1) {
            return;
        }
        std::uint8_t& byte = rest.bytes[rest.end++];
        if (byte == '\r' || byte == '\n') {
            byte = '\n';
            return;
        }
    }
}

} // namespace

ssize_t read_line(int fd, void* buffer, std::size_t size)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (rest.begin == rest.end && unread(fd) > 0 && !terminal::gathers_lines()) {
        take_typed_raw(fd);
    }
    if (rest.begin < rest.end) {
        const std::size_t n = std::min(size, rest.end - rest.begin);
        std::copy_n(rest.bytes.data() + rest.begin, n, out);
        rest.begin += n;
        return static_cast<ssize_t>(n);
    }
    // A terminal that can't be set for the line would hand over what it does not end as one.
    if (!terminal::line_read_begins()) {
        const int error = errno;
        terminal::line_read_ends();
        errno = error;
        return -1;
    }
    const ssize_t n = read_blocking(fd, out, size);
    const int error = errno;
    if (n > 0 && !ends_line(out, static_cast<std::size_t>(n), size)) {
        hold_rest(fd);
    }
    terminal::line_read_ends();
    errno = error;
    return n;
}

} // namespace stand_in
