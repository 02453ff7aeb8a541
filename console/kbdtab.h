// What each key gives in its four states.
#pragma once

#include <cstdint>

namespace console {

struct key_row {
    std::uint16_t vk; // virtual-key code
    std::int16_t normal;
    std::int16_t shift;
    std::int16_t ctrl;
    std::int16_t alt;
};

// A value of `extended` or more is an extended key, whose code is the value minus `extended`.
inline constexpr std::int16_t extended = 0x100;
// The key gives nothing in that state.
inline constexpr std::int16_t none = -1;
inline constexpr std::uint16_t end_of_table = 0xFFFF;

extern const key_row kbdtab[];

// The row of `vk`, or nullptr when the key gives nothing at all.
const key_row* find_key(std::uint16_t vk);

} // namespace console
