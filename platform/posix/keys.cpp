#include "platform/posix/keys.h"

#include <algorithm>
#include <cstring>

namespace stand_in {
namespace {

constexpr std::uint32_t shift = 0x0010;
constexpr std::uint32_t ctrl = 0x0008; // left Ctrl
constexpr std::uint32_t alt = 0x0002;  // left Alt

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint16_t vk_esc = 0x1B;
constexpr std::uint16_t vk_a = 0x41;
// A character beyond ASCII is reported on a letter key: the wait takes a letter's character
// as the console reports it.
constexpr std::uint16_t vk_other_letter = vk_a;

// clang-format off
// Sequences named by their final byte, after CSI or SS3 (xterm, VTE, tmux, rxvt).
struct final_key { char final; std::uint16_t vk; std::uint32_t state; };
constexpr final_key final_keys[] = {
    {'A', 0x26, 0},     // Up
    {'B', 0x28, 0},     // Down
    {'C', 0x27, 0},     // Right
    {'D', 0x25, 0},     // Left
    {'H', 0x24, 0},     // Home
    {'F', 0x23, 0},     // End
    {'P', 0x70, 0},     // F1
    {'Q', 0x71, 0},     // F2
    {'R', 0x72, 0},     // F3
    {'S', 0x73, 0},     // F4
    {'Z', 0x09, shift}, // Shift+Tab
    {'E', 0x0C, 0},     // keypad 5, Num Lock off
};

// CSI n ~, by n (xterm; 1, 4 from the Linux console and tmux; 7, 8, 11-14 from rxvt).
struct tilde_key { int number; std::uint16_t vk; };
constexpr tilde_key tilde_keys[] = {
    { 1, 0x24}, { 2, 0x2D}, { 3, 0x2E}, { 4, 0x23}, // Home, Insert, Delete, End
    { 5, 0x21}, { 6, 0x22}, { 7, 0x24}, { 8, 0x23}, // Page Up, Page Down, Home, End
    {11, 0x70}, {12, 0x71}, {13, 0x72}, {14, 0x73}, // F1-F4
    {15, 0x74}, {17, 0x75}, {18, 0x76}, {19, 0x77}, // F5-F8
    {20, 0x78}, {21, 0x79}, {23, 0x7A}, {24, 0x7B}, // F9-F12
};

// Control bytes other than Ctrl+letter.
struct byte_key { std::uint8_t byte; std::uint16_t vk; std::uint32_t state; };
constexpr byte_key control_keys[] = {
    {0x00, 0x20, ctrl}, // Ctrl+Space
    {0x08, 0x48, ctrl}, // Ctrl+H
    {0x09, 0x09, 0},    // Tab
    {0x0A, 0x0D, ctrl}, // Ctrl+Enter
    {0x0D, 0x0D, 0},    // Enter
    {0x1B, 0x1B, 0},    // Esc
    {0x1C, 0xDC, ctrl}, // Ctrl+backslash
    {0x1D, 0xDD, ctrl}, // Ctrl+]
    {0x1E, 0x36, ctrl}, // Ctrl+6
    {0x1F, 0xBD, ctrl}, // Ctrl+-
    {0x7F, 0x08, 0},    // Backspace
};

// Printable characters on the US layout: each run lies on consecutive virtual keys.
struct char_run { const char* chars; std::uint16_t first_vk; std::uint32_t state; };
constexpr char_run us_layout[] = {
    {"0123456789",                 0x30, 0},
    {")!@#$%^&*(",                 0x30, shift},
    {"abcdefghijklmnopqrstuvwxyz", 0x41, 0},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0x41, shift},
    {" ",                          0x20, 0},
    {";=,-./`",                    0xBA, 0},
    {":+<_>?~",                    0xBA, shift},
    {"[\\]'",                      0xDB, 0},
    {"{|}\"",                      0xDB, shift},
};
// The well-formed UTF-8 sequences by their first byte: their length, and the range of their
// second byte; every later byte lies from 0x80 to 0xBF (Unicode, table 3-7).
struct utf8_lead { std::uint8_t first, last; std::size_t length; std::uint8_t second_min, second_max; };
constexpr utf8_lead utf8_leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},
};
// clang-format on

constexpr decoded need_more{0, false, {}};
constexpr decoded nothing(std::size_t used)
{
    return {used, false, {}};
}
constexpr decoded key(std::size_t used, std::uint16_t vk, std::uint32_t state, std::uint8_t ch)
{
    return {used, true, {vk, state, ch}};
}

// The modifier parameter of xterm: 1 plus a mask of Shift 1, Alt 2, Ctrl 4 (Meta 8 dropped).
std::uint32_t modifiers(int parameter)
{
    const int mask = parameter - 1;
    if (mask <= 0) {
        return 0;
    }
    return ((mask & 1) ? shift : 0) | ((mask & 2) ? alt : 0) | ((mask & 4) ? ctrl : 0);
}

decoded final_byte_key(std::size_t used, std::uint8_t final, std::uint32_t state)
{
    for (const final_key& k : final_keys) {
        if (static_cast<std::uint8_t>(k.final) == final) {
            return key(used, k.vk, k.state | state, 0);
        }
    }
    return nothing(used);
}

// The sequence after CSI, which stands at bytes[0..1].
decoded csi(const std::uint8_t* bytes, std::size_t count)
{
    // Linux console function keys: CSI [ A to CSI [ E.
    if (bytes[2] == '[') {
        if (count < 4) {
            return need_more;
        }
        return bytes[3] >= 'A' && bytes[3] <= 'E' ? key(4, 0x70 + (bytes[3] - 'A'), 0, 0)
                                                  : nothing(4);
    }
    // An X10 mouse report: CSI M and three raw bytes.
    if (bytes[2] == 'M') {
        return count < 6 ? need_more : nothing(6);
    }
    // Numbers past any key's stop growing; a third parameter marks a report that is no key.
    constexpr int largest = 1000;
    int parameters[3] = {0, 0, 0};
    int index = 0;
    bool plain = true; // only digits and ';'
    std::size_t i = 2;
    for (; i < count && bytes[i] >= 0x20 && bytes[i] <= 0x3F; ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= '0' && b <= '9') {
            parameters[index] = std::min(parameters[index] * 10 + (b - '0'), largest);
        } else if (b == ';') {
            index = std::min(index + 1, 2);
        } else {
            plain = false;
        }
    }
    if (i == count) {
        return need_more;
    }
    const std::uint8_t final = bytes[i];
    if (final < 0x40 || final > 0x7E) {
        return nothing(i); // broken off: the stray byte is a key of its own
    }
    if (!plain || index > 1) {
        return nothing(i + 1);
    }
    const std::uint32_t state = modifiers(parameters[1]);
    if (final == '~') {
        for (const tilde_key& k : tilde_keys) {
            if (k.number == parameters[0]) {
                return key(i + 1, k.vk, state, 0);
            }
        }
        return nothing(i + 1);
    }
    return final_byte_key(i + 1, final, state);
}

// A character beyond ASCII: its Latin-1 code where it has one, else '?'. A byte that does not
// begin a whole well-formed UTF-8 sequence among the bytes so far is a key by itself, the
// character of that byte: a Latin-1 terminal sends one byte for a character.
decoded beyond_ascii(const std::uint8_t* bytes, std::size_t count)
{
    const std::uint8_t lead = bytes[0];
    const utf8_lead* row =
        std::find_if(std::begin(utf8_leads), std::end(utf8_leads),
                     [&](const utf8_lead& r) { return lead >= r.first && lead <= r.last; });
    bool whole = row != std::end(utf8_leads) && count >= row->length &&
                 bytes[1] >= row->second_min && bytes[1] <= row->second_max;
    for (std::size_t i = 2; whole && i < row->length; ++i) {
        whole = (bytes[i] & 0xC0) == 0x80;
    }
    if (!whole) {
        return key(1, vk_other_letter, 0, lead);
    }
    const unsigned code = row->length == 2 ? ((lead & 0x1Fu) << 6) | (bytes[1] & 0x3Fu) : 0;
    return key(row->length, vk_other_letter, 0,
               code >= 0xA0 ? static_cast<std::uint8_t>(code) : '?');
}

// A key that is not an escape sequence.
decoded plain_key(const std::uint8_t* bytes, std::size_t count)
{
    const std::uint8_t b = bytes[0];
    for (const byte_key& k : control_keys) {
        if (k.byte == b) {
            return key(1, k.vk, k.state, b);
        }
    }
    if (b < 0x20) {
        return key(1, vk_a + (b - 1), ctrl, b); // Ctrl+letter
    }
    if (b >= 0x80) {
        return beyond_ascii(bytes, count);
    }
    for (const char_run& run : us_layout) {
        if (const char* at = std::strchr(run.chars, b)) {
            return key(1, run.first_vk + (at - run.chars), run.state, b);
        }
    }
    return nothing(1);
}

} // namespace

decoded decode_key(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0) {
        return need_more;
    }
    if (bytes[0] != esc || count == 1) {
        return plain_key(bytes, count);
    }
    if (bytes[1] == '[' && count > 2) {
        return csi(bytes, count);
    }
    if (bytes[1] == 'O' && count > 2) {
        return final_byte_key(3, bytes[2], 0);
    }
    // ESC before another key's bytes is that key with Alt.
    decoded inner{};
    if (bytes[1] != esc) {
        inner = plain_key(bytes + 1, count - 1);
    } else if (count > 2 && (bytes[2] == '[' || bytes[2] == 'O')) {
        inner = decode_key(bytes + 1, count - 1);
    } else {
        inner = key(1, vk_esc, 0, esc);
    }
    if (inner.used == 0) {
        return need_more;
    }
    inner.used += 1;
    inner.key.state |= alt;
    return inner;
}

std::span<std::uint8_t> typed_keys::space()
{
    if (count_ == bytes_.size()) {
        count_ = 0; // no key is that long: drop it
    }
    return std::span(bytes_).subspan(count_);
}

bool typed_keys::next(key_event& key)
{
    for (;;) {
        const decoded d = decode_key(bytes_.data(), count_);
        if (d.used == 0) {
            return false;
        }
        std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(d.used),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(count_), bytes_.begin());
        count_ -= d.used;
        if (d.is_key) {
            key = d.key;
            return true;
        }
    }
}

} // namespace stand_in
