#include "console/descriptor.h"

#include "console/descriptor_table.h"

namespace console {
namespace detail {
namespace {

std::array<descriptor, descriptor_count> descriptors;

constexpr std::array<DWORD, descriptor_count> std_handles = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                                             STD_ERROR_HANDLE};

} // namespace

descriptor& descriptor_of(int fd)
{
    return descriptors[fd];
}

} // namespace detail

void setup_descriptors()
{
    for (int fd = 0; fd < descriptor_count; ++fd) {
        detail::descriptor& d = detail::descriptor_of(fd);
        d = detail::descriptor{};
        d.handle = GetStdHandle(detail::std_handles[fd]);
        d.chardev = GetFileType(d.handle) == FILE_TYPE_CHAR;
    }
}

bool is_chardev(int fd)
{
    return detail::descriptor_of(fd).chardev;
}

} // namespace console
