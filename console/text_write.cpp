// The descriptor write in text mode: each line feed goes out as CR LF, in pieces of at most
// `piece_size` bytes, with a CR never apart from its LF.
//
// A write that the system takes only in part reports how many source bytes got out whole.
// When the system took the CR of a line feed but not its LF, the descriptor owes that LF:
// the caller's next write starts again at that line feed, which then goes out bare.

#include <array>

#include "console/descriptor.h"
#include "console/descriptor_state.h"

namespace console::detail {
namespace {

// The bytes of one write, and what each becomes on the way out.
class source {
public:
    source(const std::uint8_t* bytes, std::int32_t count, bool lf_owed)
        : bytes_(bytes), count_(count), owed_first_(lf_owed && count > 0 && bytes[0] == lf)
    {
    }

    std::int32_t count() const { return count_; }
    std::uint8_t operator[](std::int32_t i) const { return bytes_[i]; }
    // The first byte is the line feed whose CR got out already.
    bool owed_first() const { return owed_first_; }
    // A line feed goes out as two bytes, but for the owed one.
    std::int32_t translated_size(std::int32_t i) const
    {
        return bytes_[i] == lf && !(owed_first_ && i == 0) ? 2 : 1;
    }

private:
    const std::uint8_t* bytes_;
    std::int32_t count_;
    bool owed_first_;
};

struct piece {
    std::array<std::uint8_t, piece_size> bytes;
    std::int32_t size = 0;
    std::int32_t end = 0; // where in the source the bytes it holds end
};

// The source bytes from `from` on, translated, as many as fit whole in one piece.
piece translate(const source& s, std::int32_t from)
{
    piece p;
    for (p.end = from; p.end < s.count() && p.size + s.translated_size(p.end) <= piece_size;
         ++p.end) {
        if (s.translated_size(p.end) == 2) {
            p.bytes[p.size++] = cr;
        }
        p.bytes[p.size++] = s[p.end];
    }
    return p;
}

struct got_out {
    std::int32_t source_bytes; // from the start of the write, each whole
    bool lf_owed;
};

// The system took `taken` bytes of the piece that began at source byte `from`. A byte left
// over is the CR of the next line feed; an owed line feed that did not get out stays owed.
got_out count_taken(const source& s, std::int32_t from, std::int32_t taken)
{
    std::int32_t done = from;
    for (; taken >= s.translated_size(done); ++done) {
        taken -= s.translated_size(done);
    }
    return {done, taken > 0 || (s.owed_first() && done == 0)};
}

} // namespace

std::int32_t fd_write(int fd, const std::uint8_t* bytes, std::int32_t count)
{
    descriptor& d = descriptor_of(fd);
    const source s(bytes, count, d.lf_owed);
    d.lf_owed = false;
    for (std::int32_t done = 0; done < count;) {
        const piece p = translate(s, done);
        DWORD put = 0;
        const BOOL ok =
            WriteFile(d.handle, p.bytes.data(), static_cast<DWORD>(p.size), &put, nullptr);
        if (!ok || put < static_cast<DWORD>(p.size)) {
            const got_out g = count_taken(s, done, ok ? static_cast<std::int32_t>(put) : 0);
            d.lf_owed = g.lf_owed;
            return g.source_bytes;
        }
        done = p.end;
    }
    return count;
}

} // namespace console::detail
