// Turns what a terminal sends into console key events.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace stand_in {

// The virtual-key codes the decoder reports.
namespace vk {
inline constexpr std::uint16_t backspace = 0x08;
inline constexpr std::uint16_t tab = 0x09;
inline constexpr std::uint16_t clear = 0x0C; // keypad 5 with Num Lock off
inline constexpr std::uint16_t enter = 0x0D;
inline constexpr std::uint16_t escape = 0x1B;
inline constexpr std::uint16_t space = 0x20;
inline constexpr std::uint16_t page_up = 0x21;
inline constexpr std::uint16_t page_down = 0x22;
inline constexpr std::uint16_t end = 0x23;
inline constexpr std::uint16_t home = 0x24;
inline constexpr std::uint16_t left = 0x25;
inline constexpr std::uint16_t up = 0x26;
inline constexpr std::uint16_t right = 0x27;
inline constexpr std::uint16_t down = 0x28;
inline constexpr std::uint16_t insert = 0x2D;
inline constexpr std::uint16_t del = 0x2E;
inline constexpr std::uint16_t digit_0 = 0x30;  // to 0x39
inline constexpr std::uint16_t letter_a = 0x41; // to 0x5A
inline constexpr std::uint16_t f1 = 0x70;       // to F12, 0x7B
// A character beyond ASCII is reported on a letter key: the wait takes a letter's character
// as the console reports it.
inline constexpr std::uint16_t beyond_ascii = letter_a;
// The punctuation keys of the US layout, by their unshifted character.
inline constexpr std::uint16_t semicolon = 0xBA;
inline constexpr std::uint16_t equals = 0xBB;
inline constexpr std::uint16_t comma = 0xBC;
inline constexpr std::uint16_t minus = 0xBD;
inline constexpr std::uint16_t period = 0xBE;
inline constexpr std::uint16_t slash = 0xBF;
inline constexpr std::uint16_t backquote = 0xC0;
inline constexpr std::uint16_t left_bracket = 0xDB;
inline constexpr std::uint16_t backslash = 0xDC;
inline constexpr std::uint16_t right_bracket = 0xDD;
inline constexpr std::uint16_t quote = 0xDE;

constexpr std::uint16_t digit(int n)
{
    return static_cast<std::uint16_t>(digit_0 + n);
}
constexpr std::uint16_t letter(char upper)
{
    return static_cast<std::uint16_t>(letter_a + (upper - 'A'));
}
constexpr std::uint16_t f(int n)
{
    return static_cast<std::uint16_t>(f1 + n - 1);
}
} // namespace vk

// The control-key state bits the decoder reports.
namespace modifier {
inline constexpr std::uint32_t shift = 0x0010;
inline constexpr std::uint32_t ctrl = 0x0008; // left Ctrl
inline constexpr std::uint32_t alt = 0x0002;  // left Alt
} // namespace modifier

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

// Decodes the first key of `bytes`, which hold what the terminal has sent so far.
decoded decode_key(const std::uint8_t* bytes, std::size_t count);
// Whether more bytes could make a longer key of the `count` bytes: they decode as one key
// that one byte more lengthens, or they are the start of a character's bytes.
bool may_grow(const std::uint8_t* bytes, std::size_t count);

// What the terminal has sent and no key event has taken yet.
class typed_keys {
public:
    static constexpr std::size_t capacity = 64;

    // Where the next read goes; never empty.
    std::span<std::uint8_t> space();
    void added(std::size_t count) { count_ += count; }
    // Takes the next key event, if the bytes so far hold one. When `more_sent`, the
    // terminal has sent bytes beyond them, which may still belong to the key.
    bool next(key_event& key, bool more_sent);
    // Whether the bytes so far could still grow into a longer key (see may_grow).
    bool may_grow() const;
    // The same for keys typed ahead, which came with nothing to tell them apart: only a
    // character's bytes grow. An Esc before other keys is Esc alone, as a person types it
    // before a word; the terminal's sequences that begin with it come apart too.
    bool may_grow_as_typed() const;

private:
    std::array<std::uint8_t, capacity> bytes_{};
    std::size_t count_ = 0;
};

} // namespace stand_in
