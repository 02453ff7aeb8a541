/*
 * Formats numbers and text into the stream's buffer, with outstr as the common path. It has
 * do_opfx check for errors and flush the tied stream, puts the prefix and the text, then lets
 * do_osfx flush a unitbuf stream. Text that can't be taken in full sets lost_, including text
 * refused because of an earlier error.
 */
#include "console/ostream.h"

#include <array>
#include <cstring>

namespace console {

void ostream::outstr(const char* text, const char* prefix)
{
    if (do_opfx()) {
        if (prefix != nullptr) {
            put(prefix);
        }
        put(text);
    } else {
        lost_ = true;
    }
    do_osfx();
}

ostream& ostream::operator<<(long32 value)
{
    // Unsigned arithmetic gives the most negative value its magnitude too.
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        // -2147483648 becomes 2147483648, whose ten digits just fit.
        magnitude = 0U - magnitude;
    }
    std::array<char, 11> digits{}; // ten digits and the NUL
    char* first = digits.data() + digits.size() - 1;
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    outstr(first, value < 0 ? "-" : nullptr);
    return *this;
}

ostream& ostream::flush()
{
    if (!rdbuf()->sync()) {
        setstate(badbit);
    }
    return *this;
}

bool ostream::do_opfx()
{
    if (fail()) {
        return false;
    }
    if (tie() != nullptr) {
        tie()->flush();
    }
    return true;
}

void ostream::do_osfx()
{
    if ((flags() & unitbuf) != 0 && !fail()) {
        flush();
    }
}

void ostream::put(const char* text)
{
    // A prefix that failed has already set badbit, so the text after it is not put.
    if (fail()) {
        lost_ = true;
        return;
    }
    const auto count = static_cast<std::int32_t>(std::strlen(text));
    if (rdbuf()->sputn(text, count) != count) {
        setstate(badbit);
        lost_ = true;
    }
}

} // namespace console
