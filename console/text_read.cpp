// The descriptor read in text mode: carriage returns vanish and 0x1A ends the input.

#include <algorithm>

#include "console/descriptor.h"
#include "console/descriptor_state.h"

namespace console::detail {
namespace {

// Copies what text mode delivers of `count` bytes from the system: no CR, nothing from the
// first 0x1A on. Keeps where they lay for the hand-back.
std::int32_t deliver(descriptor& d, const std::uint8_t* bytes, std::int32_t count,
                     std::uint8_t* out)
{
    std::int32_t n = 0;
    std::int32_t end = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (bytes[i] == eof_mark) {
            d.ended = true;
            break;
        }
        if (bytes[i] != cr) {
            out[n++] = bytes[i];
            end = i + 1;
        }
    }
    if (n == 0) {
        d.trail += count;
        return 0;
    }
    std::copy(bytes, bytes + end, d.raw.begin());
    d.raw_end = end;
    d.lead = d.trail;
    d.trail = count - end;
    return n;
}

} // namespace

std::int32_t fd_read(int fd, std::uint8_t* buffer, std::int32_t size)
{
    descriptor& d = descriptor_of(fd);
    if (d.ended) {
        return 0;
    }
    size = std::min(size, read_max);
    for (;;) {
        std::array<std::uint8_t, read_max + 1> bytes;
        DWORD got = 0;
        if (!ReadFile(d.handle, bytes.data(), static_cast<DWORD>(size), &got, nullptr)) {
            return read_failed;
        }
        if (got == 0) {
            return 0;
        }
        std::int32_t count = static_cast<std::int32_t>(got);
        std::uint8_t* end = bytes.data() + count;
        // A CR that ends a read may be the first half of a CR LF pair: fetch its partner.
        if (bytes[count - 1] == cr && std::find(bytes.data(), end, eof_mark) == end) {
            DWORD more = 0;
            const BOOL ok = ReadFile(d.handle, bytes.data() + count, 1, &more, nullptr);
            count += static_cast<std::int32_t>(more);
            if (!ok) {
                d.trail += count;
                return read_failed;
            }
        }
        const std::int32_t n = deliver(d, bytes.data(), count, buffer);
        // Only carriage returns came: ask again, unless a console has nothing more now.
        if (n > 0 || d.ended || (d.chardev && got < static_cast<DWORD>(size))) {
            return n;
        }
    }
}

} // namespace console::detail
