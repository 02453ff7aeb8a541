// Output through the buffers: when bytes go to the descriptor, and what a failure leaves.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/fake/fake_platform.h"

namespace {

using console::cerr;
using console::clog;
using console::cout;
using console::ios;
using strings = std::vector<std::string>;

const std::string area(512, 'a');

TEST(output_buffer, holds_a_full_area_until_a_byte_finds_it_full)
{
    fake_platform fake;
    console::startup();
    cout.outstr(area.c_str());
    EXPECT_TRUE(fake.out.writes.empty());
    cout.outstr("b");
    EXPECT_EQ(fake.out.output, area);
    EXPECT_EQ(fake.out.writes.size(), 4U); // in pieces of 128
    cout.flush();
    EXPECT_EQ(fake.out.output, area + "b");
    EXPECT_EQ(cout.rdstate(), ios::goodbit);
}

// Each write that takes everything leaves a fresh, empty area: however much went out
// before, the next 512 bytes wait in it whole.
TEST(output_buffer, starts_empty_after_each_write_that_took_everything)
{
    fake_platform fake;
    console::startup();
    std::string sent;
    for (char part = 'a'; part < 'g'; ++part) { // 600 bytes in all, each 100 flushed alone
        const std::string bytes(100, part);
        cout.outstr(bytes.c_str());
        cout.flush();
        sent += bytes;
        EXPECT_EQ(fake.out.output, sent);
    }
    const auto writes = fake.out.writes.size();
    cout.outstr(area.c_str());
    EXPECT_EQ(fake.out.writes.size(), writes);
    cout.outstr("b"); // finds the area full
    EXPECT_EQ(fake.out.output, sent + area);
    cout.outstr(area.substr(1).c_str());
    cout.flush();
    EXPECT_EQ(fake.out.output, sent + area + "b" + area.substr(1));
    EXPECT_EQ(cout.rdstate(), ios::goodbit);
}

// clog and cerr share one buffer: after a short write has put clog in error, cerr goes on
// filling the area behind the rest still pending, and the area ends where it always does.
TEST(output_buffer, a_stream_that_shares_it_fills_it_behind_the_rest_of_a_short_write)
{
    fake_platform fake;
    fake.err.takes = {100};
    console::startup();
    const std::string first(300, 'a');
    const std::string second(400, 'b');
    clog.outstr(first.c_str());
    clog.flush();
    EXPECT_EQ(clog.rdstate(), ios::badbit);
    cerr.outstr(second.c_str());
    EXPECT_EQ(fake.err.output, first + second);
    EXPECT_EQ(cerr.rdstate(), ios::goodbit);
}

TEST(output_buffer, drops_the_rest_of_an_insertion_when_the_full_area_cannot_go_out)
{
    fake_platform fake;
    fake.out.takes = {fake_file::write_fails};
    console::startup();
    cout.outstr(area.c_str());
    cout.outstr("bc");
    EXPECT_EQ(cout.rdstate(), ios::badbit);
    EXPECT_TRUE(fake.out.output.empty());
    cout.flush(); // the area is still whole, and now goes out
    EXPECT_EQ(fake.out.output, area);
    EXPECT_EQ(cout.rdstate(), ios::badbit);
}

TEST(output_buffer, a_short_write_leaves_only_the_rest_pending)
{
    fake_platform fake;
    fake.out.takes = {3};
    console::startup();
    cout.outstr("abcdef");
    cout.flush();
    EXPECT_EQ(cout.rdstate(), ios::badbit);
    cout.flush();
    EXPECT_EQ(fake.out.writes, (strings{"abcdef", "def"}));
    EXPECT_EQ(fake.out.output, "abcdef");
}

TEST(output_stream, in_error_it_inserts_nothing_and_flushes_nothing)
{
    fake_platform fake;
    fake.out.type = FILE_TYPE_CHAR;
    fake.out.takes = {fake_file::write_fails};
    console::startup();
    cout.outstr("a");
    EXPECT_EQ(cout.rdstate(), ios::badbit);
    cout.outstr("b");
    cout << 5;
    EXPECT_EQ(fake.calls_of("WriteFile").size(), 1U);
    cout.flush(); // a plain flush still tries what is pending
    EXPECT_EQ(fake.out.output, "a");
    EXPECT_EQ(cout.rdstate(), ios::badbit);
}

TEST(output_stream, a_prefix_goes_before_the_text)
{
    fake_platform fake;
    fake.out.type = FILE_TYPE_CHAR;
    console::startup();
    cout.outstr("text", "pre");
    EXPECT_EQ(fake.out.writes, strings{"pretext"});
}

// Each stream tied to cout puts what cout holds out before its own insertion: bytes held in
// cout's buffer, and bytes an earlier write left pending.
TEST(output_stream, streams_tied_to_cout_flush_what_it_holds_first)
{
    for (console::ostream* tied : {&clog, &cerr}) {
        for (const bool cut_short : {false, true}) {
            fake_platform fake;
            fake.out.type = cut_short ? FILE_TYPE_CHAR : FILE_TYPE_DISK;
            if (cut_short) {
                fake.out.takes = {3};
            }
            console::startup();
            cout.outstr("abcdef");
            tied->outstr("x");
            EXPECT_EQ(fake.out.output, "abcdef") << (tied == &cerr) << cut_short;
            if (tied == &cerr) {
                EXPECT_EQ(fake.calls.back(), "WriteFile err 1") << cut_short;
            }
        }
    }
}

TEST(output_stream, streams_tied_to_cout_flush_it_first)
{
    fake_platform fake;
    console::startup();
    cout.outstr("1");
    clog.outstr("2"); // clog waits in its buffer
    cerr.outstr("3"); // cerr has unitbuf, and shares clog's buffer
    EXPECT_EQ(fake.calls,
              (strings{"CreateFileA CONIN$", "CreateFileA CONOUT$", "GetStdHandle in",
                       "GetFileType in", "GetStdHandle out", "GetFileType out", "GetStdHandle err",
                       "GetFileType err", "WriteFile out 1", "WriteFile err 2"}));
    EXPECT_EQ(fake.err.output, "23");
}

TEST(number, is_written_in_decimal_with_a_sign_only_when_negative)
{
    fake_platform fake;
    fake.out.type = FILE_TYPE_CHAR; // one write per insertion shows the sign goes with the digits
    console::startup();
    std::vector<std::int32_t> values = {0, std::numeric_limits<std::int32_t>::max(),
                                        std::numeric_limits<std::int32_t>::min()};
    for (std::int64_t p = 1; p <= 1000000000; p *= 10) {
        for (std::int64_t v : {p - 1, p, p + 1}) {
            values.push_back(static_cast<std::int32_t>(v));
            values.push_back(static_cast<std::int32_t>(-v));
        }
    }
    for (std::int32_t v : values) {
        cout << v;
        EXPECT_EQ(fake.out.writes.back(), std::to_string(v));
    }
    EXPECT_EQ(fake.out.writes.size(), values.size());
    EXPECT_EQ(fake.out.writes[2], "-2147483648"); // the most negative value: 11 bytes
}

// A buffer that fails at the exit does not keep the next one from going out.
TEST(exit_sequence, releases_every_buffer_after_one_failed)
{
    fake_platform fake;
    fake.out.takes = {fake_file::write_fails,
                      fake_file::write_fails}; // before cerr's insertion, and at the exit
    fake.err.takes = {5};
    console::startup();
    cout.outstr("label");
    cerr.outstr("message");
    EXPECT_EQ(fake.err.output, "messa");
    EXPECT_FALSE(console::shutdown());
    EXPECT_EQ(fake.out.output, "");
    EXPECT_EQ(fake.err.output, "message");
}

TEST(exit_sequence, writes_what_is_pending_and_reports_whether_it_all_got_out)
{
    {
        fake_platform fake;
        console::startup();
        cout.outstr("ab");
        EXPECT_TRUE(console::shutdown());
        EXPECT_EQ(fake.out.output, "ab");
    }
    {
        fake_platform fake;
        fake.out.takes = {1};
        console::startup();
        cout.outstr("ab");
        EXPECT_FALSE(console::shutdown());
        EXPECT_EQ(fake.out.output, "a");
    }
}

} // namespace
