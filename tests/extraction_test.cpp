// The extraction of an int: which texts give which value, and the state they leave.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/fake/fake_platform.h"

namespace {

using console::cin;
using console::ios;

constexpr std::int32_t untouched = 777;
constexpr std::int32_t end_of_input = console::filebuf::eof;

struct extraction_case {
    const char* name;
    std::vector<std::string> chunks; // what each read of standard input delivers
    std::optional<std::int32_t> stored;
    ios::iostate state;
    std::int32_t next; // the character left unread
    DWORD type = FILE_TYPE_DISK;
};

void PrintTo(const extraction_case& c, std::ostream* os)
{
    *os << c.name;
}

class extraction : public ::testing::TestWithParam<extraction_case> {};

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
    EXPECT_EQ(cin.rdbuf()->peek(), c.next);
}

const ios::iostate good = ios::goodbit;
const ios::iostate fail = ios::failbit;
const ios::iostate eof_fail = ios::eofbit | ios::failbit;
const ios::iostate eof_bad = ios::eofbit | ios::badbit;
const std::int32_t min = std::numeric_limits<std::int32_t>::min();

INSTANTIATE_TEST_SUITE_P(
    decimal, extraction,
    ::testing::Values(
        extraction_case{"line", {"42\n"}, 42, good, '\n'},
        extraction_case{"no_line_end", {"12"}, 12, good, end_of_input},
        extraction_case{"blanks_first", {" \t\v\f42\n"}, 42, good, '\n'},
        extraction_case{"empty_lines_first", {"\n", "   \n", "\n", "42\n"}, 42, good, '\n'},
        extraction_case{"plus", {"+17\n"}, 17, good, '\n'},
        extraction_case{"minus", {"-17\n"}, -17, good, '\n'},
        extraction_case{"stops_at_letters", {"12abc\n"}, 12, good, 'a'},
        extraction_case{"stops_at_a_blank", {"1 2\n"}, 1, good, ' '},
        extraction_case{"stops_at_a_point", {"3.9\n"}, 3, good, '.'},
        extraction_case{"digits_across_reads", {"1", "2", "3"}, 123, good, end_of_input},
        extraction_case{"cr_between_digits", {"1\r2\n"}, 12, good, '\n'},
        extraction_case{"cr_lf_line", {"42\r\n"}, 42, good, '\n'},
        extraction_case{"ctrl_z_ends_the_number",
                        {"12\x1a"
                         "34"},
                        12,
                        good,
                        end_of_input}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    bases, extraction,
    ::testing::Values(extraction_case{"octal", {"017\n"}, 15, good, '\n'},
                      extraction_case{"octal_ten", {"010\n"}, 8, good, '\n'},
                      extraction_case{"zero_then_eight", {"08\n"}, 0, good, '8'},
                      extraction_case{"zeros_then_nine", {"0009\n"}, 0, good, '9'},
                      extraction_case{"zero_alone", {"0"}, 0, good, end_of_input},
                      extraction_case{"zero_line", {"0\n"}, 0, good, '\n'},
                      extraction_case{"hex", {"0x1F\n"}, 31, good, '\n'},
                      extraction_case{"hex_upper_x", {"0X1f\n"}, 31, good, '\n'},
                      extraction_case{"negative_hex", {"-0x10\n"}, -16, good, '\n'},
                      extraction_case{"hex_stops_at_g", {"0xAg"}, 10, good, 'g'},
                      extraction_case{"hex_all_ones", {"0xffffffff\n"}, -1, good, '\n'},
                      extraction_case{"octal_all_ones", {"037777777777\n"}, -1, good, '\n'}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    wrap, extraction,
    ::testing::Values(
        extraction_case{"largest", {"2147483647\n"}, 2147483647, good, '\n'},
        extraction_case{"one_more", {"2147483648\n"}, min, good, '\n'},
        extraction_case{"smallest", {"-2147483648\n"}, min, good, '\n'},
        extraction_case{"all_ones", {"4294967295\n"}, -1, good, '\n'},
        extraction_case{"two_to_32", {"4294967296\n"}, 0, good, '\n'},
        extraction_case{"negated_wrap", {"-4294967295\n"}, 1, good, '\n'},
        // 10^n is 0 modulo 2^32 from n = 32 on, however long the number runs.
        extraction_case{"over_many_refills", {"1" + std::string(1200, '0') + "7\n"}, 7, good, '\n'},
        extraction_case{"blanks_over_refills", {std::string(1500, ' ') + "42\n"}, 42, good, '\n'}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    failures, extraction,
    ::testing::Values(
        extraction_case{"empty", {}, std::nullopt, eof_fail, end_of_input},
        extraction_case{"only_white_space", {" \n\t\n"}, std::nullopt, eof_fail, end_of_input},
        extraction_case{"sign_then_end", {"+"}, std::nullopt, eof_fail, end_of_input},
        extraction_case{"letters", {"abc\n"}, std::nullopt, fail, 'a'},
        extraction_case{"two_signs", {"+-1\n"}, std::nullopt, fail, '-'},
        extraction_case{"blank_after_sign", {"- 1\n"}, std::nullopt, fail, ' '},
        extraction_case{"point", {".5\n"}, std::nullopt, fail, '.'},
        extraction_case{"control_character",
                        {"\x01"
                         "5"},
                        std::nullopt,
                        fail,
                        0x01},
        extraction_case{"no_break_space",
                        {"\xa0"
                         "5"},
                        std::nullopt,
                        fail,
                        0xA0},
        extraction_case{"byte_ff", {"\xff"}, std::nullopt, fail, 0xFF},
        extraction_case{"hex_without_digits", {"0x\n"}, std::nullopt, fail, '\n'},
        extraction_case{"hex_then_end", {"0x"}, std::nullopt, eof_bad, end_of_input},
        extraction_case{"ctrl_z_after_blanks",
                        {"  \x1a"
                         "5\n"},
                        std::nullopt,
                        eof_fail,
                        end_of_input},
        extraction_case{"console_ctrl_z_line",
                        {"\x1a\r\n", "5\r\n"},
                        std::nullopt,
                        eof_fail,
                        end_of_input,
                        FILE_TYPE_CHAR},
        extraction_case{
            "console_end_of_input", {"", "5\r\n"}, std::nullopt, eof_fail, '5', FILE_TYPE_CHAR}),
    [](const auto& info) { return info.param.name; });

// A failed read and a missing handle end the input as end of file does.
TEST(extraction_failure, an_unusable_standard_input_reads_as_end_of_input)
{
    for (const bool handle_missing : {false, true}) {
        fake_platform fake;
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

TEST(extraction_base_flags, choose_the_reader_over_a_leading_zero)
{
    struct flag_case {
        ios::fmtflags flag;
        const char* text;
        std::int32_t value;
    };
    for (const flag_case& c : {flag_case{ios::hex, "1f", 31}, flag_case{ios::hex, "0x1f", 0},
                               flag_case{ios::oct, "017", 15}, flag_case{ios::oct, "19", 1},
                               flag_case{ios::dec, "017", 17}}) {
        fake_platform fake;
        fake.in.reads = {c.text};
        console::startup();
        cin.setf(c.flag);
        std::int32_t num = untouched;
        cin >> num;
        EXPECT_EQ(num, c.value) << c.text;
    }
}

} // namespace
