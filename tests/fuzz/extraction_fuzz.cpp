// Standard input in arbitrary chunks, on a file or a console, through the real layer over
// the fake: what `cin >> num` stores and the state it leaves must match a model written
// from the rules of the text-mode read and of the extraction.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "console/console.h"
#include "tests/fake/fake_platform.h"
#include "tests/fuzz/chunks.h"

namespace {

using console::ios;

// The bytes the text-mode read delivers before the first end of input.
std::string delivered(std::deque<std::string> reads, bool console_device)
{
    std::string text;
    while (!reads.empty()) {
        std::string bytes = reads.front();
        reads.pop_front();
        if (bytes.empty()) {
            break;
        }
        const std::size_t ctrl_z = bytes.find('\x1a');
        // A CR at the end of a read needs the byte after it: "12\r" then "\n34" becomes "12\r\n",
        // with "34" left for the next round. An empty next read lends nothing but is used up all
        // the same.
        if (ctrl_z == std::string::npos && bytes.back() == '\r' && !reads.empty()) {
            std::string& next = reads.front(); // one byte more, from what follows
            if (!next.empty()) {
                bytes += next[0];
            }
            next.erase(0, 1);
            // The fake drops a chunk once its last byte is read; left here, it would pass for an
            // end of input.
            if (next.empty()) {
                reads.pop_front();
            }
        }
        // Searched again because the borrowed byte may itself be the end mark.
        const bool ended = bytes.find('\x1a') != std::string::npos;
        bytes = bytes.substr(0, bytes.find('\x1a'));
        std::erase(bytes, '\r');
        text += bytes;
        // A read of nothing but CRs ends a console's input but not a file's: "\r", "\r", "5" gives
        // "" on a console and "5" on a file.
        if (ended || (bytes.empty() && console_device)) {
            break;
        }
    }
    return text;
}

struct outcome {
    std::optional<std::int32_t> stored;
    ios::iostate state;
};

constexpr int not_a_digit = -1;

int digit_of(char c, int base)
{
    const auto u = static_cast<unsigned char>(c);
    // Above any base used here, so a character that is no digit fails the comparison below.
    int v = 99;
    if (u >= '0' && u <= '9') {
        v = u - '0';
    } else if (u >= 'a' && u <= 'f') {
        v = u - 'a' + 10;
    } else if (u >= 'A' && u <= 'F') {
        v = u - 'A' + 10;
    }
    return v < base ? v : not_a_digit;
}

outcome extract(const std::string& s)
{
    std::size_t i = s.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos) {
        return {std::nullopt, ios::eofbit | ios::failbit};
    }
    const bool negative = s[i] == '-';
    if (s[i] == '+' || s[i] == '-') {
        ++i;
    }
    int base = 10;
    bool after_0x = false;
    if (i < s.size() && s[i] == '0') {
        ++i;
        if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
            ++i;
            base = 16;
            after_0x = true;
        } else if (i < s.size() && digit_of(s[i], 8) != not_a_digit) {
            base = 8;
        } else {
            // A zero with no octal digit or x after it is a whole number: "09" stores 0 and leaves
            // the 9, and "0" at the end of input sets no eofbit.
            return {0, ios::goodbit};
        }
    }
    if (i == s.size()) {
        return {std::nullopt,
                static_cast<ios::iostate>(ios::eofbit | (after_0x ? ios::badbit : ios::failbit))};
    }
    if (digit_of(s[i], base) == not_a_digit) {
        return {std::nullopt, ios::failbit};
    }
    // Unsigned arithmetic wraps instead of overflowing: 4294967297 stores 1. "017" starts at the 1
    // in base 8, giving 1 * 8 + 7 = 15.
    std::uint32_t value = 0;
    for (; i < s.size() && digit_of(s[i], base) != not_a_digit; ++i) {
        value = value * static_cast<std::uint32_t>(base) +
                static_cast<std::uint32_t>(digit_of(s[i], base));
    }
    return {static_cast<std::int32_t>(negative ? 0U - value : value), ios::goodbit};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const bool console_device = (data[0] & 1) != 0;
    const std::vector<std::string> parts = fuzz::chunks(data + 1, size - 1);
    // Must be alive and scripted before `startup`, and still alive at `shutdown`, since platform
    // calls throw without it.
    fake_platform fake;
    fake.in.type = console_device ? FILE_TYPE_CHAR : FILE_TYPE_DISK;
    fake.in.reads.assign(parts.begin(), parts.end());
    console::startup();
    // Not 0, so a failed extraction that wrongly stores 0 is told apart from one that leaves `num`
    // alone.
    constexpr std::int32_t untouched = 0x5eed;
    std::int32_t num = untouched;
    console::cin >> num;

    const outcome expected = extract(delivered({parts.begin(), parts.end()}, console_device));
    fuzz::check(num == expected.stored.value_or(untouched));
    fuzz::check(console::cin.rdstate() == expected.state);
    console::shutdown();
    return 0;
}
