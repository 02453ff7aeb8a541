// Turns what a terminal sends into console key events.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace stand_in {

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

// What the terminal has sent and no key event has taken yet.
class typed_keys {
public:
    static constexpr std::size_t capacity = 64;

    // Where the next read goes; never empty.
    std::span<std::uint8_t> space();
    void added(std::size_t count) { count_ += count; }
    // Takes the next key event, if the bytes so far hold one.
    bool next(key_event& key);

private:
    std::array<std::uint8_t, capacity> bytes_{};
    std::size_t count_ = 0;
};

} // namespace stand_in
