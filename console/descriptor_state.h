// The state of one descriptor, shared by the files that serve it.
#pragma once

#include <array>
#include <cstdint>

#include "console/read_max.h"
#include "platform/winapi.h"

namespace console::detail {

inline constexpr std::uint8_t cr = 0x0D;
inline constexpr std::uint8_t lf = 0x0A;
inline constexpr std::uint8_t eof_mark = 0x1A;

struct descriptor {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool chardev = false;

    // Input: a 0x1A ended it for good.
    bool ended = false;
    // Input, for the hand-back: where the delivered bytes lay in what the system gave.
    // `raw` is the last request that delivered any, as the system gave it, up to its last
    // delivered byte at `raw_end`: its delivered bytes and the carriage returns among them.
    // `lead` bytes that delivered nothing came right before it, and `trail` bytes have
    // come from the system since its last delivered byte. Both are counts of outside input,
    // which may run past any 32-bit count.
    std::array<std::uint8_t, read_max + 1> raw{};
    std::int32_t raw_end = 0;
    std::int64_t lead = 0;
    std::int64_t trail = 0;

    // Output: the system took the CR of a line feed's CR LF but not its LF, which the
    // next write owes it.
    bool lf_owed = false;
};

descriptor& descriptor_of(int fd);

} // namespace console::detail
