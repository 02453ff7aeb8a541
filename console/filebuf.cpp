/*
 * Buffers a descriptor's bytes in one area, with separate index pairs for input and output. sputn
 * writes out only when the area is full. peek refills only once all the input read is consumed.
 */
#include "console/filebuf.h"

#include "console/descriptor.h"

namespace console {

// A refill is one text-mode read.
static_assert(filebuf::size <= detail::read_max);

void filebuf::open(int fd)
{
    *this = filebuf{};
    fd_ = fd;
}

bool filebuf::close()
{
    const bool delivered = sync();
    // Needs the descriptor and the indexes, so it precedes the reset.
    detail::fd_hand_back(fd_, get_end_ - get_begin_);
    *this = filebuf{};
    return delivered;
}

std::int32_t filebuf::sputn(const char* bytes, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        if (put_end_ == reserve + size && !sync()) {
            return i;
        }
        area_[put_end_++] = static_cast<std::uint8_t>(bytes[i]);
    }
    return count;
}

bool filebuf::sync()
{
    if (pending() == 0) {
        return true;
    }
    // Advances past what was written only, so after 60 of 100 bytes the next sync sends the other
    // 40.
    put_begin_ += detail::fd_write(fd_, area_.data() + put_begin_, pending());
    if (pending() > 0) {
        return false;
    }
    put_begin_ = put_end_ = reserve;
    return true;
}

std::int32_t filebuf::peek()
{
    if (get_begin_ == get_end_) {
        const std::int32_t n = detail::fd_read(fd_, area_.data() + reserve, size);
        get_begin_ = reserve;
        get_end_ = reserve + (n > 0 ? n : 0);
        if (n <= 0) {
            return eof;
        }
    }
    return area_[get_begin_];
}

} // namespace console
