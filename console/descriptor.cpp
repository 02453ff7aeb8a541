/*
 * Holds the state of the three standard descriptors, indexed by number, for the read, write and
 * hand-back code; setup_descriptors has to fill it first.
 */
#include "console/descriptor.h"

#include "console/descriptor_state.h"

namespace console::detail {
namespace {

std::array<descriptor, descriptor_count> descriptors;

constexpr std::array<DWORD, descriptor_count> std_handles = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                                             STD_ERROR_HANDLE};

} // namespace

descriptor& descriptor_of(int fd)
{
    return descriptors[fd];
}

void setup_descriptors()
{
    for (int fd = 0; fd < descriptor_count; ++fd) {
        descriptor& d = descriptor_of(fd);
        d = descriptor{};
        d.handle = GetStdHandle(std_handles[fd]);
        // Kept because fd_hand_back moves no file position on a character device.
        d.chardev = GetFileType(d.handle) == FILE_TYPE_CHAR;
    }
}

bool is_chardev(int fd)
{
    return descriptor_of(fd).chardev;
}

} // namespace console::detail
