/*
 * Reads integers from a stream's buffer one character at a time, peeking first and consuming only
 * what it has recognised. operator>> calls getlong, which has ipfx flush the tied stream and skip
 * white space before it parses. Errors travel as state bits, so a returned 0 can be a real number
 * or a failure.
 */
#include "console/istream.h"

#include "console/ostream.h"

namespace console {
namespace {

constexpr std::int32_t eof = filebuf::eof;
constexpr std::int32_t not_a_digit = -1;

bool is_white(std::int32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}

// The value of `c` as a digit of `base`, or not_a_digit.
std::int32_t digit(std::int32_t c, std::uint32_t base)
{
    std::int32_t value = not_a_digit;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    }
    // not_a_digit is below every base, so it passes through unchanged; 'A' gives 10, which base 10
    // refuses.
    return value < static_cast<std::int32_t>(base) ? value : not_a_digit;
}

} // namespace

istream& istream::operator>>(std::int32_t& value)
{
    const long32 read = getlong();
    if (!fail()) {
        value = read;
    }
    return *this;
}

long32 istream::getlong()
{
    if (!ipfx()) {
        return 0;
    }
    filebuf& buf = *rdbuf();
    std::int32_t c = buf.peek();
    const bool negative = c == '-';
    if (c == '+' || c == '-') {
        buf.bump();
        c = buf.peek();
    }

    std::uint32_t base = 10;
    bool after_0x = false;
    if ((flags() & hex) != 0) {
        base = 16;
    } else if ((flags() & oct) != 0) {
        base = 8;
    } else if ((flags() & dec) == 0 && c == '0') {
        buf.bump();
        c = buf.peek();
        if (c == 'x' || c == 'X') {
            buf.bump();
            c = buf.peek();
            base = 16;
            after_0x = true;
        } else if (digit(c, 8) != not_a_digit) {
            base = 8;
        } else {
            // "09" ends here with 0 and the 9 still unread, while "010" goes on in octal and gives
            // 8.
            return 0; // a lone 0
        }
    }

    if (digit(c, base) == not_a_digit) {
        if (c != eof) {
            setstate(failbit);
        } else {
            setstate(eofbit | (after_0x ? badbit : failbit));
        }
        return 0;
    }
    std::uint32_t value = 0; // wraps modulo 2^32, whatever the number of digits
    // 4294967297 ends as 1. The character after the last digit stays in the buffer, and end of
    // input there sets no state bit.
    for (std::int32_t d = digit(c, base); d != not_a_digit; d = digit(c, base)) {
        value = value * base + static_cast<std::uint32_t>(d);
        buf.bump();
        c = buf.peek();
    }
    // For "-5" the subtraction gives 0xFFFFFFFB, which is -5 as a signed 32-bit value.
    return static_cast<long32>(negative ? 0U - value : value);
}

bool istream::ipfx()
{
    // Whatever went before is on the output before this stream waits for input.
    if (tie() != nullptr) {
        tie()->flush();
    }
    if ((flags() & skipws) != 0) {
        eatwhite();
    }
    return !fail();
}

void istream::eatwhite()
{
    filebuf& buf = *rdbuf();
    std::int32_t c = buf.peek();
    while (is_white(c)) {
        buf.bump();
        c = buf.peek();
    }
    if (c == eof) {
        setstate(eofbit);
        setstate(failbit);
    }
}

} // namespace console
