#pragma once

#include <cstdint>

#include "console/ios.h"

namespace console {

class istream : public ios {
public:
    // The int extraction: stores the number only when the stream is not in error afterwards.
    istream& operator>>(std::int32_t& value);
    // The long extraction: sign, then the base from the flags or from a leading 0 or 0x.
    long32 getlong();

    // Flushes the tied stream and skips white space; reports whether reading may go on.
    bool ipfx();
    // Skips white space; end of input instead of a character sets eofbit and failbit.
    void eatwhite();
};

} // namespace console
