// The stand-in's file calls on a file larger than 2 GiB, which a 32-bit system must take as
// a 64-bit one does.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "platform/posix/handle.h"

namespace {

constexpr off_t beyond_2_gib = 3'000'000'000;

TEST(posix_files, take_a_file_beyond_2_gib_for_a_disk_file_and_move_in_it)
{
    const int fd =
        open(std::filesystem::temp_directory_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    constexpr off_t rest = 10;
    ASSERT_EQ(ftruncate(fd, beyond_2_gib + rest), 0); // sparse: nothing is written
    ASSERT_EQ(lseek(fd, beyond_2_gib + rest, SEEK_SET), beyond_2_gib + rest);
    const HANDLE file = stand_in::handle_of(fd);
    EXPECT_EQ(GetFileType(file), FILE_TYPE_DISK);
    EXPECT_EQ(SetFilePointer(file, -rest, nullptr, FILE_CURRENT), DWORD{3'000'000'000});
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), beyond_2_gib);
    close(fd);
}

} // namespace
