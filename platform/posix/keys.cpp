// The key decoder. Terminals send a key's bytes in one write, so it decides by what the reads
// so far brought: an ESC, or an ESC and one more byte, that ends them is a key of its own,
// and so is a byte from 0x80 up that begins no whole UTF-8 sequence among them. Escape
// sequences come from xterm's control-sequence documentation and the behaviour of VTE-based
// terminals, tmux, the Linux console and rxvt.

#include "platform/posix/keys.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace stand_in {
namespace {

using modifier::alt;
using modifier::ctrl;
using modifier::shift;

constexpr std::uint8_t esc = 0x1B;

struct sequence_key {
    std::string_view bytes;
    std::uint16_t vk;
    std::uint32_t state;
};

struct byte_key {
    std::uint8_t byte;
    std::uint16_t vk;
    std::uint32_t state;
};

// Characters that lie on consecutive virtual keys.
struct char_run {
    std::string_view chars;
    std::uint16_t first_vk;
    std::uint32_t state;
};

struct utf8_lead {
    std::uint8_t first, last;
    std::size_t length;
    std::uint8_t second_min, second_max;
};

// clang-format off
// Escape sequences of keys without modifiers, whole.
constexpr sequence_key sequences[] = {
    // xterm, VTE, tmux, rxvt: cursor and keypad keys in normal mode ...
    {"\x1b[A",   vk::up,        0},
    {"\x1b[B",   vk::down,      0},
    {"\x1b[C",   vk::right,     0},
    {"\x1b[D",   vk::left,      0},
    {"\x1b[H",   vk::home,      0},
    {"\x1b[F",   vk::end,       0},
    {"\x1b[E",   vk::clear,     0},
    {"\x1b[Z",   vk::tab,       shift},
    // ... and in application mode, with F1 to F4
    {"\x1bOA",   vk::up,        0},
    {"\x1bOB",   vk::down,      0},
    {"\x1bOC",   vk::right,     0},
    {"\x1bOD",   vk::left,      0},
    {"\x1bOH",   vk::home,      0},
    {"\x1bOF",   vk::end,       0},
    {"\x1bOE",   vk::clear,     0},
    {"\x1bOP",   vk::f(1),      0},
    {"\x1bOQ",   vk::f(2),      0},
    {"\x1bOR",   vk::f(3),      0},
    {"\x1bOS",   vk::f(4),      0},
    // xterm, VTE, tmux, rxvt: the editing keys and F5 to F12
    {"\x1b[2~",  vk::insert,    0},
    {"\x1b[3~",  vk::del,       0},
    {"\x1b[5~",  vk::page_up,   0},
    {"\x1b[6~",  vk::page_down, 0},
    {"\x1b[15~", vk::f(5),      0},
    {"\x1b[17~", vk::f(6),      0},
    {"\x1b[18~", vk::f(7),      0},
    {"\x1b[19~", vk::f(8),      0},
    {"\x1b[20~", vk::f(9),      0},
    {"\x1b[21~", vk::f(10),     0},
    {"\x1b[23~", vk::f(11),     0},
    {"\x1b[24~", vk::f(12),     0},
    // the Linux console and tmux: Home and End
    {"\x1b[1~",  vk::home,      0},
    {"\x1b[4~",  vk::end,       0},
    // rxvt: Home, End, and F1 to F4
    {"\x1b[7~",  vk::home,      0},
    {"\x1b[8~",  vk::end,       0},
    {"\x1b[11~", vk::f(1),      0},
    {"\x1b[12~", vk::f(2),      0},
    {"\x1b[13~", vk::f(3),      0},
    {"\x1b[14~", vk::f(4),      0},
    // the Linux console: F1 to F5
    {"\x1b[[A",  vk::f(1),      0},
    {"\x1b[[B",  vk::f(2),      0},
    {"\x1b[[C",  vk::f(3),      0},
    {"\x1b[[D",  vk::f(4),      0},
    {"\x1b[[E",  vk::f(5),      0},
};

// Every control byte: Ctrl with a letter, but for those that keys of their own send.
constexpr byte_key control_keys[] = {
    {0x00, vk::space,         ctrl},
    {0x01, vk::letter('A'),   ctrl},
    {0x02, vk::letter('B'),   ctrl},
    {0x03, vk::letter('C'),   ctrl},
    {0x04, vk::letter('D'),   ctrl},
    {0x05, vk::letter('E'),   ctrl},
    {0x06, vk::letter('F'),   ctrl},
    {0x07, vk::letter('G'),   ctrl},
    {0x08, vk::letter('H'),   ctrl},
    {0x09, vk::tab,           0},
    {0x0A, vk::enter,         ctrl},
    {0x0B, vk::letter('K'),   ctrl},
    {0x0C, vk::letter('L'),   ctrl},
    {0x0D, vk::enter,         0},
    {0x0E, vk::letter('N'),   ctrl},
    {0x0F, vk::letter('O'),   ctrl},
    {0x10, vk::letter('P'),   ctrl},
    {0x11, vk::letter('Q'),   ctrl},
    {0x12, vk::letter('R'),   ctrl},
    {0x13, vk::letter('S'),   ctrl},
    {0x14, vk::letter('T'),   ctrl},
    {0x15, vk::letter('U'),   ctrl},
    {0x16, vk::letter('V'),   ctrl},
    {0x17, vk::letter('W'),   ctrl},
    {0x18, vk::letter('X'),   ctrl},
    {0x19, vk::letter('Y'),   ctrl},
    {0x1A, vk::letter('Z'),   ctrl},
    {0x1B, vk::escape,        0},
    {0x1C, vk::backslash,     ctrl},
    {0x1D, vk::right_bracket, ctrl},
    {0x1E, vk::digit(6),      ctrl},
    {0x1F, vk::minus,         ctrl},
    {0x7F, vk::backspace,     0},
};

// The printable characters of the US layout.
constexpr char_run char_runs[] = {
    {"0123456789",                 vk::digit_0,      0},
    {")!@#$%^&*(",                 vk::digit_0,      shift},
    {"abcdefghijklmnopqrstuvwxyz", vk::letter_a,     0},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", vk::letter_a,     shift},
    {" ",                          vk::space,        0},
    {";=,-./`",                    vk::semicolon,    0},
    {":+<_>?~",                    vk::semicolon,    shift},
    {"[\\]'",                      vk::left_bracket, 0},
    {"{|}\"",                      vk::left_bracket, shift},
};

// The well-formed UTF-8 sequences by their first byte: their length, and the range of their
// second byte; every later byte lies from 0x80 to 0xBF (Unicode, table 3-7).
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

// The keys that take all the bytes and still begin longer ones: a byte more makes Esc Alt with
// a key, and Alt with Esc, [ or O the start of a sequence, with Alt or without.
constexpr std::string_view open_keys[] = {"\x1b",  "\x1b\x1b",  "\x1b[",
                                          "\x1bO", "\x1b\x1b[", "\x1b\x1bO"};

constexpr decoded need_more{0, false, {}};
constexpr decoded nothing(std::size_t used)
{
    return {used, false, {}};
}
constexpr decoded key(std::size_t used, std::uint16_t vk, std::uint32_t state, std::uint8_t ch)
{
    return {used, true, {vk, state, ch}};
}

std::string_view view(const std::uint8_t* bytes, std::size_t count)
{
    return {reinterpret_cast<const char*>(bytes), count};
}

const sequence_key* find_sequence(std::string_view bytes)
{
    const auto* found = std::find_if(std::begin(sequences), std::end(sequences),
                                     [&](const sequence_key& s) { return s.bytes == bytes; });
    return found == std::end(sequences) ? nullptr : found;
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

// A key with the modifier parameter, CSI 1 ; m X or CSI n ; m ~: the key its sequence
// without the parameter names (for a letter, in either cursor mode), with those modifiers.
decoded modified_key(std::size_t used, int number, int parameter, std::uint8_t final)
{
    const sequence_key* k = nullptr;
    if (final == '~') {
        char base[16] = {'\x1b', '['};
        char* end = std::to_chars(base + 2, base + sizeof base - 1, number).ptr;
        *end++ = '~';
        k = find_sequence({base, static_cast<std::size_t>(end - base)});
    } else if (number <= 1) {
        for (const char introducer : {'[', 'O'}) {
            const char plain[] = {'\x1b', introducer, static_cast<char>(final)};
            k = k ? k : find_sequence({plain, sizeof plain});
        }
    }
    return k ? key(used, k->vk, k->state | modifiers(parameter), 0) : nothing(used);
}

// The sequence after CSI, which stands at bytes[0..1], when no row names it whole: a key
// with modifiers, or a report to consume whole up to its final byte.
decoded csi(const std::uint8_t* bytes, std::size_t count)
{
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
    return modified_key(i + 1, parameters[0], parameters[1], final);
}

const utf8_lead* utf8_lead_of(std::uint8_t byte)
{
    const utf8_lead* row =
        std::find_if(std::begin(utf8_leads), std::end(utf8_leads),
                     [&](const utf8_lead& r) { return byte >= r.first && byte <= r.last; });
    return row == std::end(utf8_leads) ? nullptr : row;
}

// How many of the bytes, up to the length of the sequence that the row begins, are well-formed.
std::size_t utf8_formed(const utf8_lead& row, const std::uint8_t* bytes, std::size_t count)
{
    if (count < 2 || bytes[1] < row.second_min || bytes[1] > row.second_max) {
        return 1;
    }
    std::size_t formed = 2;
    while (formed < count && formed < row.length && (bytes[formed] & 0xC0) == 0x80) {
        ++formed;
    }
    return formed;
}

// Whether the bytes are the well-formed start of a UTF-8 sequence longer than they are.
bool utf8_unfinished(const std::uint8_t* bytes, std::size_t count)
{
    const utf8_lead* row = count > 0 ? utf8_lead_of(bytes[0]) : nullptr;
    return row && count < row->length && utf8_formed(*row, bytes, count) == count;
}

// A character beyond ASCII: its Latin-1 code where it has one, else '?'. A byte that does not
// begin a whole well-formed UTF-8 sequence is a key by itself, the character of that byte:
// a Latin-1 terminal sends one byte for a character.
decoded beyond_ascii(const std::uint8_t* bytes, std::size_t count)
{
    const std::uint8_t lead = bytes[0];
    const utf8_lead* row = utf8_lead_of(lead);
    if (!row || utf8_formed(*row, bytes, count) < row->length) {
        return key(1, vk::beyond_ascii, 0, lead);
    }
    const unsigned code = row->length == 2 ? ((lead & 0x1Fu) << 6) | (bytes[1] & 0x3Fu) : 0;
    return key(row->length, vk::beyond_ascii, 0,
               code >= 0xA0 && code <= 0xFF ? static_cast<std::uint8_t>(code) : '?');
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
    if (b >= 0x80) {
        return beyond_ascii(bytes, count);
    }
    for (const char_run& run : char_runs) {
        const std::size_t at = run.chars.find(static_cast<char>(b));
        if (at != std::string_view::npos) {
            return key(1, static_cast<std::uint16_t>(run.first_vk + at), run.state, b);
        }
    }
    return nothing(1);
}

// Bytes that begin with ESC and two more: a sequence that a row names, the start of one, a
// CSI or SS3 sequence that none names, or nothing of the kind.
std::optional<decoded> sequence(const std::uint8_t* bytes, std::size_t count)
{
    const std::string_view typed = view(bytes, count);
    for (const sequence_key& s : sequences) {
        if (typed.starts_with(s.bytes)) {
            return key(s.bytes.size(), s.vk, s.state, 0);
        }
        if (s.bytes.starts_with(typed)) {
            return need_more;
        }
    }
    if (bytes[1] == '[') {
        return csi(bytes, count);
    }
    if (bytes[1] == 'O') {
        return nothing(3);
    }
    return std::nullopt;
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
    // An ESC and one byte that end what came are no sequence: a sequence comes whole.
    if (count > 2) {
        if (const std::optional<decoded> d = sequence(bytes, count)) {
            return *d;
        }
    }
    // ESC before another key's bytes is that key with Alt: ESC ESC is Alt+Esc, unless a
    // sequence follows the second ESC.
    const bool sequence_next = bytes[1] == esc && count > 2 && (bytes[2] == '[' || bytes[2] == 'O');
    decoded inner = bytes[1] == esc && !sequence_next ? key(1, vk::escape, 0, esc)
                                                      : decode_key(bytes + 1, count - 1);
    if (inner.used == 0) {
        return need_more;
    }
    inner.used += 1;
    inner.key.state |= alt;
    return inner;
}

bool may_grow(const std::uint8_t* bytes, std::size_t count)
{
    if (count >= typed_keys::capacity) {
        return false;
    }
    // A character that more than one byte more would finish, with Alt or without.
    const std::size_t alt = count > 1 && bytes[0] == esc ? 1 : 0;
    if (utf8_unfinished(bytes + alt, count - alt)) {
        return true;
    }
    // Without an Esc first the key is one byte or a character, which the check above covers.
    if (bytes[0] != esc) {
        return false;
    }
    // The start of a sequence grows by the byte that carries it on; a key with bytes after
    // it is over.
    const decoded d = decode_key(bytes, count);
    if (d.used != count) {
        return d.used == 0;
    }
    return std::ranges::find(open_keys, view(bytes, count)) != std::end(open_keys);
}

std::span<std::uint8_t> typed_keys::space()
{
    if (count_ == bytes_.size()) {
        count_ = 0; // no key is that long: drop it
    }
    return std::span(bytes_).subspan(count_);
}

bool typed_keys::may_grow() const
{
    return count_ > 0 && stand_in::may_grow(bytes_.data(), count_);
}

bool typed_keys::may_grow_as_typed() const
{
    return count_ > 0 && bytes_[0] != esc && may_grow();
}

bool typed_keys::next(key_event& key, bool more_sent)
{
    for (;;) {
        const decoded d = decode_key(bytes_.data(), count_);
        if (d.used == 0 || (more_sent && may_grow())) {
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
