// Turns what a terminal sends into console key events.
#pragma once

#include <cstddef>
#include <cstdint>

namespace posix {

struct key_event {
    std::uint16_t vk;    // virtual-key code
    std::uint32_t state; // control-key state
    std::uint8_t ch;     // the character reported with the key
};

struct decoded {
    std::size_t used; // bytes taken; 0 when they are only the start of a key's bytes
    bool is_key;      // false for reports that are no key: mouse, focus, paste markers
    key_event key;
};

// Decodes the first key of `bytes`, which hold what the terminal has sent so far:
// an ESC that ends them is the Esc key itself.
decoded decode_key(const std::uint8_t* bytes, std::size_t count);

} // namespace posix
