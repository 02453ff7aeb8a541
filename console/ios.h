// What every standard stream has: its state bits, its format flags, its tie and its buffer.
#pragma once

#include <cstdint>

#include "console/filebuf.h"

namespace console {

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

    // Binds the stream to `buf` in its start state; nullptr takes it down.
    void init(filebuf* buf)
    {
        state_ = goodbit;
        flags_ = skipws;
        tie_ = nullptr;
        buf_ = buf;
    }

private:
    iostate state_ = goodbit;
    fmtflags flags_ = skipws;
    ostream* tie_ = nullptr;
    filebuf* buf_ = nullptr;
};

} // namespace console
