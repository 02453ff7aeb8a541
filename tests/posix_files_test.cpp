// The stand-in's file calls on a file longer than any 32-bit distance, which a 32-bit system
// must take as a 64-bit one does.

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "platform/posix/handle.h"

namespace {

constexpr off_t beyond_2_gib = 3'000'000'000;
constexpr std::int64_t gib = std::int64_t{1} << 30;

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

// From `from`, a move by `distance`, given with its high half or, when `halves` is false,
// as the low half alone.
struct move_case {
    const char* name;
    std::int64_t from;
    std::int64_t distance;
    bool halves;
    std::int64_t to;
};

TEST(posix_files, move_in_a_file_longer_than_any_32_bit_distance)
{
    const move_case cases[] = {
        {"back_to_past_2_gib_in_one_half", 3 * gib + 10, -10, false, 3 * gib},
        {"back_to_past_4_gib", 5 * gib + 10, -10, true, 5 * gib},
        {"back_by_more_than_4_gib", 5 * gib + 10, -(4 * gib + 1), true, gib + 9},
        {"on_by_more_than_2_gib", 10, 3 * gib, true, 3 * gib + 10},
    };
    for (const move_case& c : cases) {
        const int fd = open(std::filesystem::temp_directory_path().c_str(),
                            O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << c.name;
        ASSERT_EQ(ftruncate(fd, 6 * gib), 0) << c.name; // sparse: nothing is written
        ASSERT_EQ(lseek(fd, c.from, SEEK_SET), c.from) << c.name;
        LONG high = static_cast<LONG>(c.distance >> 32);
        const DWORD low =
            SetFilePointer(stand_in::handle_of(fd), static_cast<LONG>(c.distance & 0xFFFFFFFF),
                           c.halves ? &high : nullptr, FILE_CURRENT);
        EXPECT_EQ(low, static_cast<DWORD>(c.to & 0xFFFFFFFF)) << c.name;
        if (c.halves) {
            EXPECT_EQ(high, static_cast<LONG>(c.to >> 32)) << c.name;
        }
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), c.to) << c.name;
        close(fd);
    }
}

} // namespace
