// The stand-in's file calls: the kind of each file, and moves in a file longer than any
// 32-bit distance, which a 32-bit system must make as a 64-bit one does.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/handle.h"

namespace {

// Opens real descriptors of several kinds, wraps them with handle_of, and compares what
// GetFileType and SetFilePointer say with what the system holds. The large files are only
// stretched by ftruncate, so offsets of several GiB cost no disk space. Positions are set and read
// back with lseek, apart from the call under test.
constexpr std::int64_t gib = std::int64_t{1} << 30;

TEST(posix_files, tell_each_kind_of_file)
{
    const std::string temp = std::filesystem::temp_directory_path();
    int pipe_ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    int socket_ends[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socket_ends), 0);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // O_TMPFILE gives the file no name, so it is gone once its descriptor is closed.
    const int file = open(temp.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    const int large_file = open(temp.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_EQ(ftruncate(large_file, 5 * gib), 0); // sparse: nothing is written
    const int directory = open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const struct {
        const char* name;
        int fd;
        DWORD type;
    } cases[] = {
        {"null_device", null, FILE_TYPE_CHAR},
        {"terminal", terminal, FILE_TYPE_CHAR},
        {"disk_file", file, FILE_TYPE_DISK},
        {"disk_file_past_4_gib", large_file, FILE_TYPE_DISK},
        {"pipe", pipe_ends[0], FILE_TYPE_PIPE},
        {"socket", socket_ends[0], FILE_TYPE_PIPE},
        {"directory", directory, FILE_TYPE_UNKNOWN},
    };
    for (const auto& c : cases) {
        ASSERT_GE(c.fd, 0) << c.name;
        EXPECT_EQ(GetFileType(stand_in::handle_of(c.fd)), c.type) << c.name;
    }
    EXPECT_EQ(GetFileType(INVALID_HANDLE_VALUE), FILE_TYPE_UNKNOWN);
    for (int fd : {pipe_ends[0], pipe_ends[1], socket_ends[0], socket_ends[1], null, terminal, file,
                   large_file, directory}) {
        close(fd);
    }
}

// From `from`, a move by `distance`, given with its high half or, when `halves` is false,
// as the low half alone.
struct move_case {
    const char* name;
    std::int64_t from;
    std::int64_t distance;
    // False passes a null pointer for the high half, so the low half must carry the sign by
    // itself.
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
        // The shift keeps the sign: -10 splits into high -1 and low 0xFFFFFFF6, and -(4 GiB + 1)
        // into high -2 and low 0xFFFFFFFF.
        LONG high = static_cast<LONG>(c.distance >> 32);
        const DWORD low =
            SetFilePointer(stand_in::handle_of(fd), static_cast<LONG>(c.distance & 0xFFFFFFFF),
                           c.halves ? &high : nullptr, FILE_CURRENT);
        // The position comes back in halves too: 5 GiB is low 0x40000000 and high 1, the latter
        // written over the distance's high half.
        EXPECT_EQ(low, static_cast<DWORD>(c.to & 0xFFFFFFFF)) << c.name;
        if (c.halves) {
            EXPECT_EQ(high, static_cast<LONG>(c.to >> 32)) << c.name;
        }
        // Asks the descriptor itself, since the returned halves alone would not show that the file
        // really moved.
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), c.to) << c.name;
        close(fd);
    }
}

} // namespace
