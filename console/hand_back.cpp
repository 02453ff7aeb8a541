// Unread input handed back to a shared file, so that the next reader starts right after
// what was consumed.

#include "console/descriptor.h"
#include "console/descriptor_state.h"

namespace console::detail {

void fd_hand_back(int fd, std::int32_t unread)
{
    const descriptor& d = descriptor_of(fd);
    if (d.chardev) {
        return;
    }
    // Back to right after the last consumed byte: over what came after the last delivered
    // one, then over the unread bytes with the carriage returns among and right before
    // them, and when that reaches the start of their request, over what came before it.
    std::int64_t behind = d.trail;
    if (unread > 0) {
        std::int32_t i = d.raw_end;
        for (; i > 0 && (unread > 0 || d.raw[i - 1] == cr); --i, ++behind) {
            if (d.raw[i - 1] != cr) {
                --unread;
            }
        }
        if (i == 0) {
            behind += d.lead;
        }
    }
    if (behind > 0) {
        // The distance in two 32-bit halves: a file may be longer than any 32-bit distance.
        const std::int64_t distance = -behind;
        LONG high = static_cast<LONG>(distance >> 32);
        SetFilePointer(d.handle, static_cast<LONG>(distance & 0xFFFFFFFF), &high, FILE_CURRENT);
    }
}

} // namespace console::detail
