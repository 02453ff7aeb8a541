// Text mode on the descriptors: the pieces that reach the system, and what reads deliver.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/descriptor.h"
#include "tests/fake/fake_platform.h"

namespace {

using strings = std::vector<std::string>;

std::int32_t write_out(const std::string& bytes)
{
    return console::fd_write(1, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             static_cast<std::int32_t>(bytes.size()));
}

struct piece_case {
    const char* name;
    std::string bytes;
    strings pieces;
};

void PrintTo(const piece_case& c, std::ostream* os)
{
    *os << c.name;
}

class pieces : public ::testing::TestWithParam<piece_case> {};

TEST_P(pieces, reach_the_system_as_told)
{
    fake_platform fake;
    console::setup_descriptors();
    const piece_case& c = GetParam();
    EXPECT_EQ(write_out(c.bytes), static_cast<std::int32_t>(c.bytes.size()));
    EXPECT_EQ(fake.out.writes, c.pieces);
}

const std::string a127(127, 'a');
const std::string a128(128, 'a');

INSTANTIATE_TEST_SUITE_P(
    text_mode, pieces,
    ::testing::Values(
        piece_case{"line_feed_becomes_cr_lf", "ab\ncd\n", {"ab\r\ncd\r\n"}},
        piece_case{"full_piece", a128, {a128}},
        piece_case{"run_cut_at_the_end", a128 + "b", {a128, "b"}},
        piece_case{
            "cr_lf_fills_a_piece", std::string(126, 'a') + "\n", {std::string(126, 'a') + "\r\n"}},
        piece_case{"cr_never_split_from_lf", a127 + "\nz", {a127, "\r\nz"}},
        piece_case{"line_feeds_only",
                   std::string(65, '\n'),
                   {[] {
                        std::string s;
                        for (int i = 0; i < 64; ++i) {
                            s += "\r\n";
                        }
                        return s;
                    }(),
                    "\r\n"}},
        piece_case{"cr_in_the_text_is_kept", "a\r\nb", {"a\r\r\nb"}},
        piece_case{"other_bytes_unchanged", "\t \x7f\x80\xff\r", {"\t \x7f\x80\xff\r"}},
        piece_case{"nothing_to_write", "", {}}),
    [](const auto& info) { return info.param.name; });

TEST(descriptor_write, stops_at_a_failed_call)
{
    fake_platform fake;
    console::setup_descriptors();
    fake.fail("WriteFile", 2);
    EXPECT_EQ(write_out(a128 + a128 + "c"), 128);
    EXPECT_EQ(fake.calls_of("WriteFile").size(), 2U);
    EXPECT_EQ(fake.out.output, a128);
}

TEST(descriptor_write, counts_what_a_short_write_took)
{
    fake_platform fake;
    console::setup_descriptors();
    fake.out.takes = {3, 0};
    EXPECT_EQ(write_out("ab\ncd"), 2); // "ab\r" went out: the line feed did not
    EXPECT_EQ(write_out("\ncd"), 0);
    EXPECT_EQ(write_out("\ncd"), 3); // the rest of the pair, then what follows
    EXPECT_EQ(fake.out.writes, (strings{"ab\r\ncd", "\ncd", "\ncd"}));
    EXPECT_EQ(fake.out.output, "ab\r\ncd");
}

TEST(descriptor_write, invalid_handle_fails)
{
    fake_platform fake;
    fake.out.present = false;
    console::setup_descriptors();
    EXPECT_EQ(write_out("x"), 0);
    EXPECT_FALSE(console::is_chardev(1));
}

struct read_case {
    const char* name;
    DWORD type;
    std::vector<std::string> chunks;
    strings delivered; // what successive reads return, the last one empty
};

void PrintTo(const read_case& c, std::ostream* os)
{
    *os << c.name;
}

class reads : public ::testing::TestWithParam<read_case> {};

TEST_P(reads, deliver_text_mode_bytes)
{
    fake_platform fake;
    const read_case& c = GetParam();
    fake.in.type = c.type;
    fake.in.reads.assign(c.chunks.begin(), c.chunks.end());
    console::setup_descriptors();
    strings got;
    std::uint8_t buffer[console::read_max];
    for (std::size_t i = 0; i < c.delivered.size(); ++i) {
        const std::int32_t n = console::fd_read(0, buffer, console::read_max);
        ASSERT_GE(n, 0);
        got.emplace_back(reinterpret_cast<char*>(buffer), n);
    }
    EXPECT_EQ(got, c.delivered);
}

INSTANTIATE_TEST_SUITE_P(
    text_mode, reads,
    ::testing::Values(
        read_case{"cr_lf_reads_as_lf", FILE_TYPE_DISK, {"12\r\n"}, {"12\n", ""}},
        read_case{"every_cr_goes", FILE_TYPE_DISK, {"1\r2\r\r3\n"}, {"123\n", ""}},
        read_case{"pair_split_between_reads", FILE_TYPE_DISK, {"12\r", "\n34"}, {"12\n", "34", ""}},
        read_case{"lone_cr_at_the_end", FILE_TYPE_DISK, {"12\r"}, {"12", ""}},
        read_case{"cr_before_more_text", FILE_TYPE_DISK, {"1\r", "x2"}, {"1x", "2", ""}},
        read_case{"ctrl_z_ends_for_good",
                  FILE_TYPE_DISK,
                  {"12\x1a"
                   "34",
                   "56"},
                  {"12", "", ""}},
        read_case{"ctrl_z_first",
                  FILE_TYPE_DISK,
                  {"\x1a"
                   "9"},
                  {"", ""}},
        read_case{"ctrl_z_after_a_trailing_cr",
                  FILE_TYPE_DISK,
                  {"7\r", "\x1a"
                          "8"},
                  {"7", ""}},
        read_case{"only_crs_read_on", FILE_TYPE_DISK, {"\r\r", "\r", "5"}, {"5", ""}},
        read_case{"only_crs_from_a_console_end_it", FILE_TYPE_CHAR, {"\r", "", "5"}, {"", "5"}},
        read_case{"console_line", FILE_TYPE_CHAR, {"10\r\n", "x\r\n"}, {"10\n", "x\n"}}),
    [](const auto& info) { return info.param.name; });

TEST(descriptor_read, asks_nothing_after_ctrl_z)
{
    fake_platform fake;
    fake.in.reads = {"1\x1a", "2"};
    console::setup_descriptors();
    std::uint8_t buffer[console::read_max];
    EXPECT_EQ(console::fd_read(0, buffer, console::read_max), 1);
    EXPECT_EQ(console::fd_read(0, buffer, console::read_max), 0);
    EXPECT_EQ(fake.calls_of("ReadFile"), strings{"ReadFile in 512"});
}

TEST(descriptor_read, failures_are_errors)
{
    for (int nth : {1, 2}) { // the read itself, then the look-ahead after a CR
        fake_platform fake;
        fake.in.reads = {"12\r", "\n"};
        fake.fail("ReadFile", nth);
        console::setup_descriptors();
        std::uint8_t buffer[console::read_max];
        EXPECT_EQ(console::fd_read(0, buffer, console::read_max), -1) << nth;
    }
}

struct hand_back_case {
    const char* name;
    std::vector<std::string> chunks;
    std::int32_t consumed; // delivered bytes taken, over as many reads as that needs
    std::int64_t position; // where the file stands afterwards
};

void PrintTo(const hand_back_case& c, std::ostream* os)
{
    *os << c.name;
}

class hand_back : public ::testing::TestWithParam<hand_back_case> {};

TEST_P(hand_back, puts_the_position_right_after_the_consumed_bytes)
{
    fake_platform fake;
    const hand_back_case& c = GetParam();
    fake.in.reads.assign(c.chunks.begin(), c.chunks.end());
    console::setup_descriptors();
    // Like the input buffer: a read only once everything before it was consumed.
    std::int32_t delivered = 0;
    std::int32_t n = 0;
    do {
        std::uint8_t buffer[console::read_max];
        n = console::fd_read(0, buffer, console::read_max);
        delivered += std::max(n, 0);
    } while (n > 0 && delivered <= c.consumed);
    console::fd_hand_back(0, delivered - c.consumed);
    EXPECT_EQ(fake.in.position, c.position);
}

const std::string blanks_510(510, ' ');
const std::string line_feeds_1022(1022, '\n');

INSTANTIATE_TEST_SUITE_P(
    file, hand_back,
    ::testing::Values(
        hand_back_case{"plain", {"10\n20\n"}, 2, 2},
        hand_back_case{"removed_crs_count", {"10\r\n20\r\n"}, 2, 2},
        hand_back_case{"crs_before_the_consumed", {"\r1\r0\r\n"}, 2, 4},
        hand_back_case{"all_consumed", {"10"}, 2, 2},
        hand_back_case{"after_ctrl_z",
                       {"10\x1a"
                        "abc"},
                       2,
                       2},
        hand_back_case{"nothing_consumed", {"\r\r", "42"}, 0, 0},
        hand_back_case{"look_ahead", {"1\r", "\n2"}, 1, 1},
        // The carriage returns after the number end the read before the rest.
        hand_back_case{"crs_at_the_end_of_an_earlier_read", {blanks_510 + "5\r\r\nREST"}, 511, 511},
        hand_back_case{
            "crs_then_ctrl_z_after_all_consumed", {line_feeds_1022 + "\r\r\r\x1a"}, 1022, 1022},
        hand_back_case{"reads_of_only_crs_after_the_number",
                       {blanks_510 + "12", std::string(700, '\r')},
                       512,
                       512}),
    [](const auto& info) { return info.param.name; });

TEST(hand_back, leaves_a_console_and_a_pipe_where_they_are)
{
    for (DWORD type : {FILE_TYPE_CHAR, FILE_TYPE_PIPE}) {
        fake_platform fake;
        fake.in.type = type;
        fake.in.seekable = false;
        fake.in.reads = {"10\n"};
        console::setup_descriptors();
        std::uint8_t buffer[console::read_max];
        console::fd_read(0, buffer, console::read_max);
        console::fd_hand_back(0, 1);
        EXPECT_EQ(fake.calls_of("SetFilePointer").size(), type == FILE_TYPE_CHAR ? 0U : 1U);
        EXPECT_EQ(fake.in.position, 3);
    }
}

} // namespace
