// What every standard stream has: its state bits, its format flags, its tie and its buffer.
#pragma once

#include <cstdint>

#include "console/filebuf.h"

namespace console {

// The width of the streams' long: 32 bits, as on the home platform, where long and int are
// the same size. The term is inserted, and the number extracted, as this.
using long32 = std::int32_t;

class ostream;

class ios {
public:
    using iostate = std::uint8_t;
    static constexpr iostate goodbit = 0x00;
    static constexpr iostate eofbit = 0x01;
    static constexpr iostate failbit = 0x02;
    static constexpr iostate badbit = 0x04;
    static constexpr iostate hardfail = 0x80;

    using fmtflags = std::uint8_t;
    static constexpr fmtflags skipws = 0x01;
    static constexpr fmtflags unitbuf = 0x02;
    static constexpr fmtflags dec = 0x04;
    static constexpr fmtflags oct = 0x08;
    static constexpr fmtflags hex = 0x10;

    iostate rdstate() const { return state_; }
    void setstate(iostate bits) { state_ |= bits; }
    // eofbit alone is no error.
    bool fail() const { return (state_ & (failbit | badbit | hardfail)) != 0; }

    fmtflags flags() const { return flags_; }
    void setf(fmtflags bits) { flags_ |= bits; }

    ostream* tie() const { return tie_; }
    void tie(ostream* stream) { tie_ = stream; }

    filebuf* rdbuf() const { return buf_; }

    // Binds the stream to `buf`, in its start state.
    void init(filebuf& buf)
    {
        *this = ios{};
        buf_ = &buf;
    }
    // Leaves the stream bound to nothing; writes nothing.
    void take_down() { *this = ios{}; }

private:
    iostate state_ = goodbit;
    fmtflags flags_ = skipws;
    ostream* tie_ = nullptr;
    filebuf* buf_ = nullptr;
};

} // namespace console
