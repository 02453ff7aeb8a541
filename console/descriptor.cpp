#include "console/descriptor.h"

#include <algorithm>
#include <array>

#include "winapi.h"

namespace console {
namespace {

constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;
constexpr std::uint8_t eof_mark = 0x1A;

struct descriptor {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool chardev = false;
    bool ended = false; // a 0x1A ended the input for good
    // The CR of a translated line feed reached the system but its LF did not.
    bool half_newline = false;
    // Where the delivered bytes lie in what the system gave, for the hand-back: the last
    // request that delivered any, as the system gave it, its delivered bytes and the
    // carriage returns among them ending at `raw_end`; `lead` bytes came before it that
    // delivered nothing, and `trail` bytes have come since its last delivered byte.
    std::array<std::uint8_t, read_max + 1> raw{};
    std::int32_t raw_end = 0;
    std::int32_t lead = 0;
    std::int32_t trail = 0;
};

std::array<descriptor, descriptor_count> table;

constexpr std::array<DWORD, descriptor_count> std_handles = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                                             STD_ERROR_HANDLE};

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

void setup_descriptors()
{
    for (int fd = 0; fd < descriptor_count; ++fd) {
        descriptor& d = table[fd];
        d = descriptor{};
        d.handle = GetStdHandle(std_handles[fd]);
        d.chardev = GetFileType(d.handle) == FILE_TYPE_CHAR;
    }
}

bool is_chardev(int fd)
{
    return table[fd].chardev;
}

std::int32_t fd_read(int fd, std::uint8_t* buffer, std::int32_t size)
{
    descriptor& d = table[fd];
    if (d.ended) {
        return 0;
    }
    size = std::min(size, read_max);
    for (;;) {
        std::array<std::uint8_t, read_max + 1> bytes;
        DWORD got = 0;
        if (!ReadFile(d.handle, bytes.data(), static_cast<DWORD>(size), &got, nullptr)) {
            return -1;
        }
        if (got == 0) {
            return 0;
        }
        std::int32_t count = static_cast<std::int32_t>(got);
        // A CR that ends a read may be the first half of a CR LF pair: fetch its partner.
        if (bytes[count - 1] == cr &&
            std::find(bytes.begin(), bytes.begin() + count, eof_mark) == bytes.begin() + count) {
            DWORD more = 0;
            const BOOL ok = ReadFile(d.handle, bytes.data() + count, 1, &more, nullptr);
            count += static_cast<std::int32_t>(more);
            if (!ok) {
                d.trail += count;
                return -1;
            }
        }
        const std::int32_t n = deliver(d, bytes.data(), count, buffer);
        if (n > 0 || d.ended || (d.chardev && got < static_cast<DWORD>(size))) {
            return n;
        }
    }
}

std::int32_t fd_write(int fd, const std::uint8_t* bytes, std::int32_t count)
{
    descriptor& d = table[fd];
    // After a CR alone reached the system, the line feed it belongs to goes out bare.
    const bool bare_first = d.half_newline && count > 0 && bytes[0] == lf;
    d.half_newline = false;
    auto width = [&](std::int32_t i) { return bytes[i] == lf && !(bare_first && i == 0) ? 2 : 1; };

    std::int32_t done = 0;
    while (done < count) {
        std::array<std::uint8_t, piece_size> piece;
        std::int32_t size = 0;
        std::int32_t end = done;
        for (; end < count && size + width(end) <= piece_size; ++end) {
            if (width(end) == 2) {
                piece[size++] = cr;
            }
            piece[size++] = bytes[end];
        }
        DWORD put = 0;
        const BOOL ok = WriteFile(d.handle, piece.data(), static_cast<DWORD>(size), &put, nullptr);
        if (ok && put == static_cast<DWORD>(size)) {
            done = end;
            continue;
        }
        std::int32_t taken =
            ok ? static_cast<std::int32_t>(std::min(put, static_cast<DWORD>(size))) : 0;
        for (; taken >= width(done); ++done) {
            taken -= width(done);
        }
        d.half_newline = taken > 0 || (bare_first && done == 0);
        return done;
    }
    return done;
}

void fd_hand_back(int fd, std::int32_t unread)
{
    const descriptor& d = table[fd];
    if (d.chardev) {
        return;
    }
    // Back to right after the last consumed byte: over what came after the last delivered
    // one, then over the unread bytes with the carriage returns among and right before
    // them, and when that reaches the start of their request, over what came before it.
    std::int32_t behind = d.trail;
    if (unread > 0) {
        std::int32_t i = d.raw_end;
        for (; i > 0 && (unread > 0 || d.raw[i - 1] == cr); --i, ++behind) {
            if (d.raw[i - 1] != cr) {
                --unread;
            }
        }
        if (i == 0) {
            behind += d.lead;
        }
    }
    if (behind > 0) {
        SetFilePointer(d.handle, -behind, nullptr, FILE_CURRENT);
    }
}

} // namespace console
