#pragma once

#include <cstdint>

#include "console/ios.h"

namespace console {

class ostream : public ios {
public:
    // Inserts `text`, behind `prefix` when there is one.
    void outstr(const char* text, const char* prefix = nullptr);
    // Decimal, with "-" as prefix for a negative value.
    ostream& operator<<(long32 value);
    // Writes what is pending; badbit when some of it stays pending.
    ostream& flush();

    // Refuses an insertion on a stream in error; otherwise flushes the tied stream first.
    bool do_opfx();
    // Flushes after the insertion when the stream has unitbuf.
    void do_osfx();

    // Some inserted text was refused or cut short: it will never reach the descriptor.
    bool lost() const { return lost_; }
    void init(filebuf& buf)
    {
        ios::init(buf);
        lost_ = false;
    }
    void take_down()
    {
        ios::take_down();
        lost_ = false;
    }

private:
    void put(const char* text);

    bool lost_ = false;
};

} // namespace console
