// The extraction of an int: which texts give which value, and the state they leave.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/cases.h"
#include "tests/fake/fake_platform.h"

namespace {

using console::cin;
using console::ios;

// Each extraction starts from this value and no row expects it as a result, so finding 777
// afterwards shows that nothing was stored. A standard stream since C++11 would store 0 for a text
// such as "abc".
constexpr std::int32_t untouched = 777;
// What peek gives at the end of the input. It has to differ from each byte: the byte_ff row
// expects 0xFF and no eofbit, so bytes must come out as 0 to 255, not sign-extended.
constexpr std::int32_t end_of_input = console::filebuf::eof;

// Rows name their fields, and designators must follow the order of declaration, so moving a field
// here breaks the rows. A row that leaves out next would expect a zero byte, since that field has
// no default of its own.
struct extraction_case : fib_tests::row {
    const char* name;
    std::vector<std::string> chunks;    // what each read of standard input delivers
    std::optional<std::int32_t> stored; // none: the number keeps its value
    // Good even where the input ends right after the digits: "12" without a line end expects 12
    // and no eofbit, though the next character is already the end.
    ios::iostate state = ios::goodbit;
    std::int32_t next; // the character left unread
    DWORD type = FILE_TYPE_DISK;
};

class extraction : public ::testing::TestWithParam<extraction_case> {};

// The fake is filled before startup, so startup and the extraction both meet the row's input. Rows
// clear nothing in cin themselves: when they run in one process, a row after a failure relies on
// startup to bring back goodbit.
TEST_P(extraction, gives_the_tabled_value_and_state)
{
    const extraction_case& c = GetParam();
    fake_platform fake;
    fake.in.type = c.type;
    fake.in.reads.assign(c.chunks.begin(), c.chunks.end());
    console::startup();
    std::int32_t num = untouched;
    cin >> num;
    EXPECT_EQ(num, c.stored.value_or(untouched));
    EXPECT_EQ(cin.rdstate(), c.state);
    // Asked of the buffer, not of cin, because a standard stream's own peek gives only the end
    // once a failure bit is set. It comes last since it may need another read.
    EXPECT_EQ(cin.rdbuf()->peek(), c.next);
}

// The three ways to fail: a character that cannot go on the number, which stays unread; the input
// ending before any digit; and the input ending right after "0x", the one text here that sets
// badbit.
const ios::iostate fail = ios::failbit;
const ios::iostate eof_fail = ios::eofbit | ios::failbit;
const ios::iostate eof_bad = ios::eofbit | ios::badbit;
const std::int32_t min = std::numeric_limits<std::int32_t>::min();

// A carriage return is dropped wherever it stands, so "1\r2" reads as 12 and "42\r\n" leaves only
// the line feed. Byte 0x1a ends the input. Its literal is split because a hex escape takes in all
// hex digits that follow, here the 34.
INSTANTIATE_TEST_SUITE_P(
    decimal, extraction,
    ::testing::Values(
        extraction_case{.name = "line", .chunks = {"42\n"}, .stored = 42, .next = '\n'},
        extraction_case{
            .name = "no_line_end", .chunks = {"12"}, .stored = 12, .next = end_of_input},
        extraction_case{
            .name = "blanks_first", .chunks = {" \t\v\f42\n"}, .stored = 42, .next = '\n'},
        extraction_case{.name = "empty_lines_first",
                        .chunks = {"\n", "   \n", "\n", "42\n"},
                        .stored = 42,
                        .next = '\n'},
        extraction_case{.name = "plus", .chunks = {"+17\n"}, .stored = 17, .next = '\n'},
        extraction_case{.name = "minus", .chunks = {"-17\n"}, .stored = -17, .next = '\n'},
        extraction_case{
            .name = "stops_at_letters", .chunks = {"12abc\n"}, .stored = 12, .next = 'a'},
        extraction_case{.name = "stops_at_a_blank", .chunks = {"1 2\n"}, .stored = 1, .next = ' '},
        extraction_case{.name = "stops_at_a_point", .chunks = {"3.9\n"}, .stored = 3, .next = '.'},
        extraction_case{.name = "digits_across_reads",
                        .chunks = {"1", "2", "3"},
                        .stored = 123,
                        .next = end_of_input},
        extraction_case{
            .name = "cr_between_digits", .chunks = {"1\r2\n"}, .stored = 12, .next = '\n'},
        extraction_case{.name = "cr_lf_line", .chunks = {"42\r\n"}, .stored = 42, .next = '\n'},
        extraction_case{.name = "ctrl_z_ends_the_number",
                        .chunks = {"12\x1a"
                                   "34"},
                        .stored = 12,
                        .next = end_of_input}),
    fib_tests::case_name);

// Without a base flag the prefix chooses the base: "017" is 1*8 + 7 = 15. In "08" the zero has
// already chosen octal, so 8 is no digit and stays unread after a value of 0. Eleven octal digits,
// a 3 and ten 7s, make 32 one bits, which is -1.
INSTANTIATE_TEST_SUITE_P(
    bases, extraction,
    ::testing::Values(
        extraction_case{.name = "octal", .chunks = {"017\n"}, .stored = 15, .next = '\n'},
        extraction_case{.name = "octal_ten", .chunks = {"010\n"}, .stored = 8, .next = '\n'},
        extraction_case{.name = "zero_then_eight", .chunks = {"08\n"}, .stored = 0, .next = '8'},
        extraction_case{.name = "zeros_then_nine", .chunks = {"0009\n"}, .stored = 0, .next = '9'},
        extraction_case{.name = "zero_alone", .chunks = {"0"}, .stored = 0, .next = end_of_input},
        extraction_case{.name = "zero_line", .chunks = {"0\n"}, .stored = 0, .next = '\n'},
        extraction_case{.name = "hex", .chunks = {"0x1F\n"}, .stored = 31, .next = '\n'},
        extraction_case{.name = "hex_upper_x", .chunks = {"0X1f\n"}, .stored = 31, .next = '\n'},
        extraction_case{.name = "negative_hex", .chunks = {"-0x10\n"}, .stored = -16, .next = '\n'},
        extraction_case{.name = "hex_stops_at_g", .chunks = {"0xAg"}, .stored = 10, .next = 'g'},
        extraction_case{
            .name = "hex_all_ones", .chunks = {"0xffffffff\n"}, .stored = -1, .next = '\n'},
        extraction_case{
            .name = "octal_all_ones", .chunks = {"037777777777\n"}, .stored = -1, .next = '\n'}),
    fib_tests::case_name);

// Too large a number is no failure, unlike in a standard stream, which clamps it and sets failbit.
// The value is kept modulo 2^32 and the sign applied to that: 4294967295 becomes -1, so
// "-4294967295" gives 1.
INSTANTIATE_TEST_SUITE_P(
    wrap, extraction,
    ::testing::Values(
        extraction_case{
            .name = "largest", .chunks = {"2147483647\n"}, .stored = 2147483647, .next = '\n'},
        extraction_case{
            .name = "one_more", .chunks = {"2147483648\n"}, .stored = min, .next = '\n'},
        extraction_case{
            .name = "smallest", .chunks = {"-2147483648\n"}, .stored = min, .next = '\n'},
        extraction_case{.name = "all_ones", .chunks = {"4294967295\n"}, .stored = -1, .next = '\n'},
        extraction_case{.name = "two_to_32", .chunks = {"4294967296\n"}, .stored = 0, .next = '\n'},
        extraction_case{
            .name = "negated_wrap", .chunks = {"-4294967295\n"}, .stored = 1, .next = '\n'},
        // 10^n is 0 modulo 2^32 from n = 32 on, however long the number runs.
        extraction_case{.name = "over_many_refills",
                        .chunks = {"1" + std::string(1200, '0') + "7\n"},
                        .stored = 7,
                        .next = '\n'},
        extraction_case{.name = "blanks_over_refills",
                        .chunks = {std::string(1500, ' ') + "42\n"},
                        .stored = 42,
                        .next = '\n'}),
    fib_tests::case_name);

// No row names a stored value, so each expects the number unchanged. What was read before the
// failure stays consumed: "+-1" leaves '-', and "0x\n" leaves the line feed without storing the 0.
// On a console an empty read ends the input for this extraction only, and the following peek gets
// '5' from the next read.
INSTANTIATE_TEST_SUITE_P(
    failures, extraction,
    ::testing::Values(
        extraction_case{.name = "empty", .chunks = {}, .state = eof_fail, .next = end_of_input},
        extraction_case{.name = "only_white_space",
                        .chunks = {" \n\t\n"},
                        .state = eof_fail,
                        .next = end_of_input},
        extraction_case{
            .name = "sign_then_end", .chunks = {"+"}, .state = eof_fail, .next = end_of_input},
        extraction_case{.name = "letters", .chunks = {"abc\n"}, .state = fail, .next = 'a'},
        extraction_case{.name = "two_signs", .chunks = {"+-1\n"}, .state = fail, .next = '-'},
        extraction_case{
            .name = "blank_after_sign", .chunks = {"- 1\n"}, .state = fail, .next = ' '},
        extraction_case{.name = "point", .chunks = {".5\n"}, .state = fail, .next = '.'},
        extraction_case{.name = "control_character",
                        .chunks = {"\x01"
                                   "5"},
                        .state = fail,
                        .next = 0x01},
        extraction_case{.name = "no_break_space",
                        .chunks = {"\xa0"
                                   "5"},
                        .state = fail,
                        .next = 0xA0},
        extraction_case{.name = "byte_ff", .chunks = {"\xff"}, .state = fail, .next = 0xFF},
        extraction_case{
            .name = "hex_without_digits", .chunks = {"0x\n"}, .state = fail, .next = '\n'},
        extraction_case{
            .name = "hex_then_end", .chunks = {"0x"}, .state = eof_bad, .next = end_of_input},
        extraction_case{.name = "ctrl_z_after_blanks",
                        .chunks = {"  \x1a"
                                   "5\n"},
                        .state = eof_fail,
                        .next = end_of_input},
        extraction_case{.name = "console_ctrl_z_line",
                        .chunks = {"\x1a\r\n", "5\r\n"},
                        .state = eof_fail,
                        .next = end_of_input,
                        .type = FILE_TYPE_CHAR},
        extraction_case{.name = "console_end_of_input",
                        .chunks = {"", "5\r\n"},
                        .state = eof_fail,
                        .next = '5',
                        .type = FILE_TYPE_CHAR}),
    fib_tests::case_name);

// A failed read and a missing handle end the input as end of file does.
TEST(extraction_failure, an_unusable_standard_input_reads_as_end_of_input)
{
    // The first pass has a handle whose reads fail, the second has none. Both need a cin without
    // the failure bits of an earlier pass, hence a new fake and startup each time.
    for (const bool handle_missing : {false, true}) {
        fake_platform fake;
        // Valid input is queued on purpose: if the failure were ignored, the number would become
        // 42 instead of staying untouched.
        fake.in.reads = {"42\n"};
        fake.in.present = !handle_missing;
        fake.fail("ReadFile");
        console::startup();
        std::int32_t num = untouched;
        cin >> num;
        EXPECT_EQ(num, untouched) << handle_missing;
        EXPECT_EQ(cin.rdstate(), eof_fail) << handle_missing;
    }
}

// A base flag chooses the reader over a leading zero.
struct flag_case : fib_tests::row {
    const char* name;
    ios::fmtflags flag;
    const char* text;
    std::int32_t value;
};

class extraction_base_flags : public ::testing::TestWithParam<flag_case> {};

TEST_P(extraction_base_flags, choose_the_reader_over_a_leading_zero)
{
    const flag_case& c = GetParam();
    fake_platform fake;
    fake.in.reads = {c.text};
    console::startup();
    // Set after startup, which the tests rely on to leave cin without a base flag. Without a mask
    // setf only adds, so a dec flag already there, as a standard stream has, would stay beside hex
    // or oct.
    cin.setf(c.flag);
    std::int32_t num = untouched;
    cin >> num;
    EXPECT_EQ(num, c.value);
}

// With a flag the prefix loses its meaning: under hex, "0x1f" is the digit 0 and stops at the x,
// where a standard stream would accept the prefix. Under dec "017" is 17, against 15 without a
// flag, and under oct "19" stops after the 1.
INSTANTIATE_TEST_SUITE_P(
    flags, extraction_base_flags,
    ::testing::Values(
        flag_case{.name = "hex", .flag = ios::hex, .text = "1f", .value = 31},
        flag_case{.name = "hex_stops_at_the_x", .flag = ios::hex, .text = "0x1f", .value = 0},
        flag_case{.name = "oct", .flag = ios::oct, .text = "017", .value = 15},
        flag_case{.name = "oct_stops_at_a_nine", .flag = ios::oct, .text = "19", .value = 1},
        flag_case{.name = "dec_over_a_leading_zero", .flag = ios::dec, .text = "017", .value = 17}),
    fib_tests::case_name);

} // namespace
