// Text mode on the descriptors: the pieces that reach the system, and what reads deliver.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/descriptor.h"
#include "tests/cases.h"
#include "tests/fake/fake_platform.h"

namespace {

using strings = std::vector<std::string>;

// Passes the text with its length to descriptor 1 and returns the count unchanged, so a test can
// compare it with the size of the text.
std::int32_t write_out(const std::string& bytes)
{
    return console::detail::fd_write(1, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     static_cast<std::int32_t>(bytes.size()));
}

// One text and the system writes it must turn into. The rows circle the limit of 128 bytes per
// write: 126 letters and a line feed come to 128 with the added CR and go out whole, while 127
// letters leave room for a single byte, so the CR LF moves to the next write.
struct piece_case : fib_tests::row {
    const char* name;
    std::string bytes;
    // What each WriteFile is handed, in order and with the added CRs. An empty list means that no
    // write is made at all.
    strings pieces;
};

class pieces : public ::testing::TestWithParam<piece_case> {};

TEST_P(pieces, reach_the_system_as_told)
{
    // A fake for each case, so its record of writes starts empty. It stands before
    // setup_descriptors, which asks the platform for the standard handles.
    fake_platform fake;
    console::detail::setup_descriptors();
    const piece_case& c = GetParam();
    // The count is in bytes of the text, not of the output: "ab\ncd\n" counts as 6 although 8
    // bytes go out.
    EXPECT_EQ(write_out(c.bytes), static_cast<std::int32_t>(c.bytes.size()));
    EXPECT_EQ(fake.out.writes, c.pieces);
}

// One byte short of a full piece, and below it exactly one piece.
const std::string a127(127, 'a');
const std::string a128(128, 'a');

INSTANTIATE_TEST_SUITE_P(
    text_mode, pieces,
    ::testing::Values(
        piece_case{
            .name = "line_feed_becomes_cr_lf", .bytes = "ab\ncd\n", .pieces = {"ab\r\ncd\r\n"}},
        piece_case{.name = "full_piece", .bytes = a128, .pieces = {a128}},
        piece_case{.name = "run_cut_at_the_end", .bytes = a128 + "b", .pieces = {a128, "b"}},
        piece_case{.name = "cr_lf_fills_a_piece",
                   .bytes = std::string(126, 'a') + "\n",
                   .pieces = {std::string(126, 'a') + "\r\n"}},
        piece_case{
            .name = "cr_never_split_from_lf", .bytes = a127 + "\nz", .pieces = {a127, "\r\nz"}},
        piece_case{.name = "line_feeds_only",
                   .bytes = std::string(65, '\n'),
                   .pieces = {[] {
                                  std::string s;
                                  // 64 pairs make 128 bytes, a full piece, so the 65th line feed
                                  // goes out in a write of its own.
                                  for (int i = 0; i < 64; ++i) {
                                      s += "\r\n";
                                  }
                                  return s;
                              }(),
                              "\r\n"}},
        piece_case{.name = "cr_in_the_text_is_kept", .bytes = "a\r\nb", .pieces = {"a\r\r\nb"}},
        piece_case{.name = "other_bytes_unchanged",
                   .bytes = "\t \x7f\x80\xff\r",
                   .pieces = {"\t \x7f\x80\xff\r"}},
        piece_case{.name = "nothing_to_write", .bytes = "", .pieces = {}}),
    fib_tests::case_name);

TEST(descriptor_write, stops_at_a_failed_call)
{
    fake_platform fake;
    console::detail::setup_descriptors();
    fake.fail("WriteFile", 2);
    // The 257 bytes make three pieces. The second is refused, so the count stays at the 128 bytes
    // of the first and the "c" is not tried: sending it after a refused piece would leave a hole
    // in the output.
    EXPECT_EQ(write_out(a128 + a128 + "c"), 128);
    EXPECT_EQ(fake.calls_of("WriteFile").size(), 2U);
    EXPECT_EQ(fake.out.output, a128);
}

TEST(descriptor_write, counts_what_a_short_write_took)
{
    fake_platform fake;
    console::detail::setup_descriptors();
    // What successive writes take: three bytes, then none. Once the list is used up, a write takes
    // all it is handed.
    fake.out.takes = {3, 0};
    // Handed "ab\r\ncd", the system takes three bytes. A line feed counts only when both bytes of
    // its pair are out, so the count is 2, and the CR already sent has to be remembered for the
    // next call.
    EXPECT_EQ(write_out("ab\ncd"), 2); // "ab\r" went out: the line feed did not
    // The caller goes on from the line feed, which is handed over without a second CR. This write
    // takes nothing, so the line feed is still owed.
    EXPECT_EQ(write_out("\ncd"), 0);
    EXPECT_EQ(write_out("\ncd\ne"), 5); // the rest of the pair, then whole pairs again
    EXPECT_EQ(write_out("\nf"), 2);     // nothing is owed now
    // The writes show what was handed over, the output only what was taken. That is why two writes
    // begin with the bare line feed while the output holds each pair once.
    EXPECT_EQ(fake.out.writes, (strings{"ab\r\ncd", "\ncd", "\ncd\r\ne", "\r\nf"}));
    EXPECT_EQ(fake.out.output, "ab\r\ncd\r\ne\r\nf");
}

TEST(descriptor_write, invalid_handle_fails)
{
    fake_platform fake;
    // Set before the setup, which is where the handle is asked for.
    fake.out.present = false;
    console::detail::setup_descriptors();
    EXPECT_EQ(write_out("x"), 0);
    EXPECT_FALSE(console::detail::is_chardev(1));
}

// What the system gives and what the text-mode reads make of it. A CR at the end of a system read
// calls for a look-ahead of one byte: "1\r" followed by "x2" is delivered as "1x" and then "2", so
// the byte looked at is neither lost nor kept back.
struct read_case : fib_tests::row {
    const char* name;
    DWORD type = FILE_TYPE_DISK;
    // A system read stops at the end of a chunk even if more was asked for, so the chunks decide
    // where a CR is cut off from its line feed.
    std::vector<std::string> chunks;
    strings delivered; // what successive reads return, the last one empty
};

class reads : public ::testing::TestWithParam<read_case> {};

TEST_P(reads, deliver_text_mode_bytes)
{
    fake_platform fake;
    const read_case& c = GetParam();
    // The type matters to the result: it is set before the setup, which asks for it.
    fake.in.type = c.type;
    fake.in.reads.assign(c.chunks.begin(), c.chunks.end());
    console::detail::setup_descriptors();
    strings got;
    std::uint8_t buffer[console::detail::read_max];
    // The row's list sets how many reads are made, so an empty entry stands for a read that must
    // return 0.
    for (std::size_t i = 0; i < c.delivered.size(); ++i) {
        const std::int32_t n = console::detail::fd_read(0, buffer, console::detail::read_max);
        // Leaves the test before a negative count could be used as the length of a string.
        ASSERT_GE(n, 0);
        got.emplace_back(reinterpret_cast<char*>(buffer), n);
    }
    EXPECT_EQ(got, c.delivered);
}

INSTANTIATE_TEST_SUITE_P(
    text_mode, reads,
    ::testing::Values(
        read_case{.name = "cr_lf_reads_as_lf", .chunks = {"12\r\n"}, .delivered = {"12\n", ""}},
        read_case{.name = "every_cr_goes", .chunks = {"1\r2\r\r3\n"}, .delivered = {"123\n", ""}},
        read_case{.name = "pair_split_between_reads",
                  .chunks = {"12\r", "\n34"},
                  .delivered = {"12\n", "34", ""}},
        read_case{.name = "lone_cr_at_the_end", .chunks = {"12\r"}, .delivered = {"12", ""}},
        read_case{
            .name = "cr_before_more_text", .chunks = {"1\r", "x2"}, .delivered = {"1x", "2", ""}},
        read_case{.name = "ctrl_z_ends_for_good",
                  .chunks = {"12\x1a"
                             "34",
                             "56"},
                  .delivered = {"12", "", ""}},
        read_case{.name = "ctrl_z_first",
                  .chunks = {"\x1a"
                             "9"},
                  .delivered = {"", ""}},
        read_case{.name = "ctrl_z_after_a_trailing_cr",
                  .chunks = {"7\r", "\x1a"
                                    "8"},
                  .delivered = {"7", ""}},
        read_case{
            .name = "only_crs_read_on", .chunks = {"\r\r", "\r", "5"}, .delivered = {"5", ""}},
        read_case{.name = "only_crs_from_a_console_end_it",
                  .type = FILE_TYPE_CHAR,
                  .chunks = {"\r", "", "5"},
                  .delivered = {"", "5"}},
        read_case{.name = "console_line",
                  .type = FILE_TYPE_CHAR,
                  .chunks = {"10\r\n", "x\r\n"},
                  .delivered = {"10\n", "x\n"}}),
    fib_tests::case_name);

// Not even for the partner of a CR after the 0x1A: a pipe kept open would hold the read up.
TEST(descriptor_read, asks_nothing_after_ctrl_z)
{
    // In the second row a CR is the last byte read, which without the 0x1A before it would call
    // for a look-ahead.
    const struct {
        const char* name;
        const char* chunk;
    } cases[] = {{"ctrl_z", "1\x1a"}, {"ctrl_z_then_cr", "1\x1a\r"}};
    for (const auto& c : cases) {
        fake_platform fake;
        // The "2" waits behind the 0x1A, so a read too many would find something and show in the
        // log.
        fake.in.reads = {c.chunk, "2"};
        console::detail::setup_descriptors();
        std::uint8_t buffer[console::detail::read_max];
        EXPECT_EQ(console::detail::fd_read(0, buffer, console::detail::read_max), 1) << c.name;
        EXPECT_EQ(console::detail::fd_read(0, buffer, console::detail::read_max), 0) << c.name;
        // One request serves both calls: the second answers 0 from the remembered end without
        // asking the system.
        EXPECT_EQ(fake.calls_of("ReadFile"), strings{"ReadFile in 512"}) << c.name;
    }
}

TEST(descriptor_read, failures_are_errors)
{
    for (int nth : {1, 2}) { // the read itself, then the look-ahead after a CR
        fake_platform fake;
        fake.in.reads = {"12\r", "\n"};
        fake.fail("ReadFile", nth);
        console::detail::setup_descriptors();
        std::uint8_t buffer[console::detail::read_max];
        // When the look-ahead fails, "12" has already been read, yet the result is the error and
        // not 2. A caller must not count those bytes as delivered.
        EXPECT_EQ(console::detail::fd_read(0, buffer, console::detail::read_max),
                  console::detail::read_failed)
            << nth;
    }
}

// A file, how much of its delivered text is used, and where the file must then stand. In
// "\r1\r0\r\n" six bytes deliver three; with two consumed, the position is 4, right after the 0,
// because the CR before the line feed goes back with it.
struct hand_back_case : fib_tests::row {
    const char* name;
    std::vector<fake_chunk> chunks;
    std::int32_t consumed; // delivered bytes taken, over as many reads as that needs
    std::int64_t position; // where the file stands afterwards
    // Zero stands for no failure.
    int failed_read = 0;   // the ReadFile call, from 1, that fails
};

class hand_back : public ::testing::TestWithParam<hand_back_case> {};

TEST_P(hand_back, puts_the_position_right_after_the_consumed_bytes)
{
    fake_platform fake;
    const hand_back_case& c = GetParam();
    fake.in.reads.assign(c.chunks.begin(), c.chunks.end());
    if (c.failed_read != 0) {
        fake.fail("ReadFile", c.failed_read);
    }
    console::detail::setup_descriptors();
    // Like the input buffer: a read only once everything before it was consumed.
    std::int32_t delivered = 0;
    std::int32_t n = 0;
    // Reads on even when exactly the consumed bytes have been delivered. With "10" and 2 consumed,
    // a second read meets the end of the file; in other rows that extra read passes over carriage
    // returns, which must go back too.
    do {
        std::uint8_t buffer[console::detail::read_max];
        n = console::detail::fd_read(0, buffer, console::detail::read_max);
        // Keeps the negative result of a failed read out of the sum.
        delivered += std::max(n, 0);
    } while (n > 0 && delivered <= c.consumed);
    // The amount is in delivered bytes, so fd_hand_back has to allow for what was read but not
    // delivered. For "10", 0x1A, "abc" it is 0, and still the file must go back to 2.
    console::detail::fd_hand_back(0, delivered - c.consumed);
    EXPECT_EQ(fake.in.position, c.position);
}

// Sized to the requests of 512 bytes: after 510 blanks, "5" and one CR fill the first request and
// the next CR falls outside it. Likewise 1022 line feeds and two CRs fill exactly two requests.
const std::string blanks_510(510, ' ');
const std::string line_feeds_1022(1022, '\n');
// More carriage returns than a 32-bit count holds.
const fake_chunk crs_past_2_gib = fake_chunk::repeated('\r', (std::int64_t{1} << 31) + 1000);

INSTANTIATE_TEST_SUITE_P(
    file, hand_back,
    ::testing::Values(
        hand_back_case{.name = "plain", .chunks = {"10\n20\n"}, .consumed = 2, .position = 2},
        hand_back_case{
            .name = "removed_crs_count", .chunks = {"10\r\n20\r\n"}, .consumed = 2, .position = 2},
        hand_back_case{.name = "crs_before_the_consumed",
                       .chunks = {"\r1\r0\r\n"},
                       .consumed = 2,
                       .position = 4},
        hand_back_case{.name = "all_consumed", .chunks = {"10"}, .consumed = 2, .position = 2},
        hand_back_case{.name = "after_ctrl_z",
                       .chunks = {"10\x1a"
                                  "abc"},
                       .consumed = 2,
                       .position = 2},
        hand_back_case{
            .name = "nothing_consumed", .chunks = {"\r\r", "42"}, .consumed = 0, .position = 0},
        hand_back_case{
            .name = "look_ahead", .chunks = {"1\r", "\n2"}, .consumed = 1, .position = 1},
        // The carriage returns after the number end the read before the rest.
        hand_back_case{.name = "crs_at_the_end_of_an_earlier_read",
                       .chunks = {blanks_510 + "5\r\r\nREST"},
                       .consumed = 511,
                       .position = 511},
        hand_back_case{.name = "crs_then_ctrl_z_after_all_consumed",
                       .chunks = {line_feeds_1022 + "\r\r\r\x1a"},
                       .consumed = 1022,
                       .position = 1022},
        hand_back_case{.name = "reads_of_only_crs_after_the_number",
                       .chunks = {blanks_510 + "12", std::string(700, '\r')},
                       .consumed = 512,
                       .position = 512},
        // The bytes of a request in which a call failed were not delivered, so go back.
        hand_back_case{.name = "failed_look_ahead",
                       .chunks = {"12\r", "\n34"},
                       .consumed = 0,
                       .position = 0,
                       .failed_read = 2},
        hand_back_case{.name = "crs_past_2_gib_to_the_end",
                       .chunks = {"1", crs_past_2_gib},
                       .consumed = 1,
                       .position = 1},
        hand_back_case{.name = "crs_past_2_gib_then_a_line_feed",
                       .chunks = {"1", crs_past_2_gib, "\n"},
                       .consumed = 1,
                       .position = 1}),
    fib_tests::case_name);

// A console is never asked to move, though the fake's would move if it were; a pipe is
// asked, and refuses.
TEST(hand_back, leaves_a_console_and_a_pipe_where_they_are)
{
    // The calls are the SetFilePointer entries expected in the log; the console's list is empty
    // although its fake is seekable.
    const struct {
        const char* name;
        DWORD type;
        bool seekable;
        strings calls;
    } cases[] = {
        {"console", FILE_TYPE_CHAR, true, {}},
        {"pipe", FILE_TYPE_PIPE, false, {"SetFilePointer in -1 -1 1"}},
    };
    for (const auto& c : cases) {
        fake_platform fake;
        fake.in.type = c.type;
        fake.in.seekable = c.seekable;
        fake.in.reads = {"10\n"};
        console::detail::setup_descriptors();
        std::uint8_t buffer[console::detail::read_max];
        console::detail::fd_read(0, buffer, console::detail::read_max);
        console::detail::fd_hand_back(0, 1);
        // The pipe's entry asks for one byte back from the current position: -1 is a 64-bit
        // distance given as two halves, both -1.
        EXPECT_EQ(fake.calls_of("SetFilePointer"), c.calls) << c.name;
        // All three bytes of "10\n" stay read in both cases.
        EXPECT_EQ(fake.in.position, 3) << c.name;
    }
}

} // namespace
