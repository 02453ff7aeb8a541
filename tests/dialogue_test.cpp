// Whole runs of the program over the fake: the bytes, the moments they are written, the
// start-up and exit orders, and the runs that have no term to show.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "tests/cases.h"
#include "tests/dialogue_texts.h"
#include "tests/fake/fake_platform.h"

// Runs the whole program as a plain function, so one test process can run it many times, each time
// over a fresh fake_platform set up beforehand, and take the exit status from the return value.
// The tests then check the fake's log of calls, its outputs and its console. A run must therefore
// leave nothing behind that changes the next one.
int fib_main(); // the program's main, renamed in this build

namespace {

using fib_tests::label;
using fib_tests::out_of_range;
using fib_tests::prompt;
using strings = std::vector<std::string>;

// The log entry of the write to standard output that hands it `bytes`.
std::string write_of(const std::string& bytes)
{
    // The log holds the size and not the bytes, so two texts of equal length give the same entry.
    // The bytes themselves are checked through the fake's writes and output.
    return "WriteFile out " + std::to_string(bytes.size());
}

// Whether the first call logged as `earlier` comes before the first logged as `later`. Each
// names a whole entry of the log; one that was not made fails the check, by name.
::testing::AssertionResult comes_before(const fake_platform& fake, const std::string& earlier,
                                        const std::string& later)
{
    // Gives the end of the log for a call that was not made.
    const auto first = [&](const std::string& call) {
        return std::find(fake.calls.begin(), fake.calls.end(), call);
    };
    // Both calls are looked up before their order is compared: a missing later call would sit at
    // the end of the log and pass as coming last.
    for (const std::string& call : {earlier, later}) {
        if (first(call) == fake.calls.end()) {
            return ::testing::AssertionFailure() << "no call \"" << call << "\" was made";
        }
    }
    // Positions in one vector compare in the order the calls were logged.
    if (first(earlier) > first(later)) {
        return ::testing::AssertionFailure()
               << "\"" << earlier << "\" came after \"" << later << "\"";
    }
    return ::testing::AssertionSuccess();
}

// A run that asks for term 10, which is 55. The input and the keys are set here; a test changes
// the types of the descriptors before it calls fib_main.
struct ten : ::testing::Test {
    fake_platform fake;
    ten()
    {
        fake.in.reads = {"10\r\n"};
        // The release of Enter comes first in the queue, as it would after a number typed at the
        // console, and the press of another key follows.
        fake.console.events = {key_up(0x0D), key_down('X', 0, 'x')};
    }
};

TEST_F(ten, on_a_console_each_text_is_written_at_once)
{
    fake.in.type = FILE_TYPE_CHAR;
    fake.out.type = FILE_TYPE_CHAR;
    EXPECT_EQ(fib_main(), 0);
    // Three texts, three writes: on a character device nothing is held back to be joined with the
    // next text.
    EXPECT_EQ(fake.out.writes, (strings{prompt, label, "55"}));
    EXPECT_TRUE(comes_before(fake, write_of(prompt), "ReadFile in 512"));
    // The term has to be out before the wait for a key, or the user would be asked for a key with
    // no result on the screen.
    EXPECT_TRUE(comes_before(fake, write_of("55"), "ReadConsoleInputA conin 1"));
    EXPECT_TRUE(fake.err.writes.empty());
}

TEST_F(ten, to_the_null_device_it_is_written_as_on_a_console)
{
    // The null device reports the same type as a console. Only the output is one here, so the
    // input's type plays no part in the writes.
    fake.out.type = FILE_TYPE_CHAR;
    EXPECT_EQ(fib_main(), 0);
    EXPECT_EQ(fake.out.writes, (strings{prompt, label, "55"}));
}

TEST(dialogue, to_a_file_or_a_pipe_the_term_waits_for_the_exit)
{
    for (DWORD type : {FILE_TYPE_DISK, FILE_TYPE_PIPE}) {
        fake_platform fake;
        fake.out.type = type;
        fake.in.reads = {"10\n"};
        fake.console.events = {key_down(0x0D)};
        EXPECT_EQ(fib_main(), 0);
        // The prompt goes out by itself, since the read that follows it flushes the output. Label
        // and term then stay in the buffer together and leave as one write.
        EXPECT_EQ(fake.out.writes, (strings{prompt, label + "55"}));
        EXPECT_EQ(fake.out.output, prompt + label + "55");
        EXPECT_TRUE(comes_before(fake, write_of(prompt), "ReadFile in 512"));
        // The opposite of the console's order: here the key is read first and the term is written
        // at the exit.
        EXPECT_TRUE(comes_before(fake, "ReadConsoleInputA conin 1", write_of(label + "55")));
    }
}

TEST_F(ten, starts_and_ends_in_order)
{
    fib_main();
    strings steps;
    // Leaves out the reads of the number and of the key, so the list below holds only the opening,
    // mode, write and closing steps. Searching backwards from position 0 matches only at the start
    // of an entry.
    std::copy_if(fake.calls.begin(), fake.calls.end(), std::back_inserter(steps),
                 [](const std::string& c) {
                     return c.rfind("ReadFile", 0) != 0 && c.rfind("ReadConsoleInputA", 0) != 0;
                 });
    // The mode found before the wait, which the second SetConsoleMode must put back.
    const std::string mode = std::to_string(fake_console::initial_mode);
    // The console's mode is back before the input is handed back and the last text written, and
    // the console handles are closed last. The -2 of SetFilePointer covers the CR and the LF: four
    // bytes were read and two consumed.
    EXPECT_EQ(steps, (strings{"CreateFileA CONIN$", "CreateFileA CONOUT$", "GetStdHandle in",
                              "GetFileType in", "GetStdHandle out", "GetFileType out",
                              "GetStdHandle err", "GetFileType err", write_of(prompt),
                              "GetConsoleMode conin", "SetConsoleMode conin 0",
                              "SetConsoleMode conin " + mode, "SetFilePointer in -2 -1 1",
                              write_of(label + "55"), "CloseHandle conin", "CloseHandle conout"}));
    // What followed the number goes back to the file: the CR LF after 10.
    EXPECT_EQ(fake.in.position, 2);
}

// What is typed and the term shown for it. The prefix chooses the base: " +012" is octal for 10
// and shows 55, and "0x14" is 20 and shows 6765, even without a line end.
struct term_case : fib_tests::row {
    const char* name;
    const char* typed;
    const char* shown;
};

class terms : public ::testing::TestWithParam<term_case> {};

TEST_P(terms, follow_the_label)
{
    fake_platform fake;
    fake.in.reads = {GetParam().typed};
    // No key is queued in these runs, and they must still end with status 0.
    EXPECT_EQ(fib_main(), 0);
    EXPECT_EQ(fake.out.output, prompt + label + GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    dialogue, terms,
    ::testing::Values(term_case{.name = "first", .typed = "1\n", .shown = "1"},
                      term_case{.name = "second", .typed = "2\n", .shown = "1"},
                      term_case{.name = "third", .typed = "3\n", .shown = "2"},
                      term_case{.name = "octal_with_sign", .typed = " +012\n", .shown = "55"},
                      term_case{.name = "hex_without_line_end", .typed = "0x14", .shown = "6765"}),
    fib_tests::case_name);

// Input that yields no term to show, whether it is missing, not a number or out of range.
struct no_term_case : fib_tests::row {
    const char* name;
    // 4294967343 is 2 to the 32nd plus 47, so cutting it to 32 bits leaves 47, which is refused as
    // well. In the last row the 0x1A ends the input before the 10 is reached.
    const char* typed;
};

class no_term : public ::testing::TestWithParam<no_term_case> {};

TEST_P(no_term, says_so_on_standard_error_and_still_waits_for_the_key)
{
    fake_platform fake;
    fake.in.reads = {GetParam().typed};
    fake.console.events = {key_down(0x0D)};
    EXPECT_EQ(fib_main(), 1);
    // Only the prompt: the label must not appear when no term follows it. The message goes to
    // standard error, so redirected output does not contain it.
    EXPECT_EQ(fake.out.output, prompt);
    EXPECT_EQ(fake.err.output, out_of_range);
    // An empty queue shows that the key was really read after the message.
    EXPECT_TRUE(fake.console.events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    dialogue, no_term,
    ::testing::Values(no_term_case{.name = "no_input", .typed = ""},
                      no_term_case{.name = "letters", .typed = "abc\n"},
                      no_term_case{.name = "zero", .typed = "0\n"},
                      no_term_case{.name = "negative", .typed = "-5\n"},
                      no_term_case{.name = "past_the_last_term", .typed = "47\n"},
                      no_term_case{.name = "hex_without_digits", .typed = "0x\n"},
                      no_term_case{.name = "past_the_last_term_after_the_wrap",
                                   .typed = "4294967343\n"},
                      no_term_case{.name = "ctrl_z_first",
                                   .typed = "\x1a"
                                            "10\n"}),
    fib_tests::case_name);

// One platform call fails, or a write takes only part: the run still ends, no byte reaches
// the output twice, and the status tells whether everything got out.
struct fault_case : fib_tests::row {
    const char* name;
    const char* typed = "10\n";
    // On a character device the prompt, the label and the term are the first, second and third
    // write. On a file the label and the term share the second, so the same nth hits a different
    // text.
    DWORD out_type = FILE_TYPE_CHAR;
    // Stays null in the rows that only shorten writes.
    const char* function = nullptr; // the call that fails, if one does
    // Counts the calls of that function from 1. Only this call fails; later ones work, which is
    // why a refused text can still get out.
    int nth = 1;
    // With {all, 5} the prompt goes out whole and the label stops after five bytes; its rest must
    // follow later without repeating those five.
    std::deque<std::int32_t> takes; // what successive writes to standard output take
    // 0 when the term got out, 1 when there was no term to show, 2 when output was refused or cut
    // short. A term refused once but written at the exit still counts as 0.
    int status = 0;
    std::string output;
    // Differs from the initial mode only where the call that puts it back is the one that fails.
    DWORD mode_after = fake_console::initial_mode;
};

class faults : public ::testing::TestWithParam<fault_case> {};

TEST_P(faults, end_the_run_with_the_right_status)
{
    const fault_case& c = GetParam();
    fake_platform fake;
    fake.in.reads = {c.typed};
    fake.out.type = c.out_type;
    fake.out.takes = c.takes;
    fake.console.events = {key_down('X', 0, 'x')};
    if (c.function != nullptr) {
        fake.fail(c.function, c.nth);
    }
    EXPECT_EQ(fib_main(), c.status);
    // Compares the bytes actually taken, so text sent twice shows up here as well as text lost.
    EXPECT_EQ(fake.out.output, c.output);
    EXPECT_EQ(fake.console.mode, c.mode_after);
}

const DWORD file = FILE_TYPE_DISK;
const std::string shown = prompt + label + "55";
// More than the length of any text written here, so such a write is taken whole.
constexpr std::int32_t all = 1000;
// An entry of takes that makes the write fail instead of taking part of it.
constexpr std::int32_t fails = fake_file::write_fails;

INSTANTIATE_TEST_SUITE_P(
    calls, faults,
    ::testing::Values(
        fault_case{.name = "none", .output = shown},
        fault_case{.name = "opening_conin", .function = "CreateFileA", .output = shown},
        fault_case{.name = "opening_conout", .function = "CreateFileA", .nth = 2, .output = shown},
        fault_case{.name = "standard_input_handle",
                   .function = "GetStdHandle",
                   .status = 1,
                   .output = prompt},
        fault_case{.name = "standard_output_handle",
                   .function = "GetStdHandle",
                   .nth = 2,
                   .status = 2,
                   .output = ""},
        fault_case{
            .name = "standard_error_handle", .function = "GetStdHandle", .nth = 3, .output = shown},
        fault_case{.name = "input_type", .function = "GetFileType", .output = shown},
        fault_case{.name = "output_type", .function = "GetFileType", .nth = 2, .output = shown},
        fault_case{
            .name = "reading_the_number", .function = "ReadFile", .status = 1, .output = prompt},
        // The flush before the extraction sends the prompt again; the rest was refused.
        fault_case{
            .name = "writing_the_prompt", .function = "WriteFile", .status = 2, .output = prompt},
        fault_case{.name = "writing_the_label",
                   .function = "WriteFile",
                   .nth = 2,
                   .status = 2,
                   .output = prompt + label},
        // The term goes out at the exit after all.
        fault_case{.name = "writing_the_term", .function = "WriteFile", .nth = 3, .output = shown},
        fault_case{.name = "prompt_cut_short", .takes = {20}, .status = 2, .output = prompt},
        fault_case{
            .name = "label_cut_short", .takes = {all, 5}, .status = 2, .output = prompt + label},
        fault_case{.name = "getting_the_mode", .function = "GetConsoleMode", .output = shown},
        fault_case{.name = "setting_mode_zero", .function = "SetConsoleMode", .output = shown},
        fault_case{.name = "setting_the_mode_back",
                   .function = "SetConsoleMode",
                   .nth = 2,
                   .output = shown,
                   .mode_after = 0},
        fault_case{.name = "reading_the_key", .function = "ReadConsoleInputA", .output = shown},
        fault_case{.name = "handing_input_back", .function = "SetFilePointer", .output = shown},
        fault_case{.name = "closing_conin", .function = "CloseHandle", .output = shown},
        fault_case{.name = "closing_conout", .function = "CloseHandle", .nth = 2, .output = shown},
        fault_case{.name = "file_prompt",
                   .out_type = file,
                   .function = "WriteFile",
                   .status = 2,
                   .output = prompt},
        fault_case{.name = "file_term_at_the_exit",
                   .out_type = file,
                   .function = "WriteFile",
                   .nth = 2,
                   .status = 2,
                   .output = prompt},
        fault_case{.name = "file_term_cut_short",
                   .out_type = file,
                   .takes = {all, 7},
                   .status = 2,
                   .output = prompt + label.substr(0, 7)},
        // No term to show outweighs lost output: the prompt never gets out.
        fault_case{.name = "no_number_and_output_lost",
                   .typed = "abc\n",
                   .out_type = file,
                   .takes = {fails, fails, fails},
                   .status = 1}),
    fib_tests::case_name);

TEST(no_console, the_wait_ends_at_once_and_the_run_succeeds)
{
    fake_platform fake;
    // With no console to open, the wait for a key has nothing to read from. That costs neither the
    // term nor the status.
    fake.console.present = false;
    fake.in.reads = {"10\n"};
    EXPECT_EQ(fib_main(), 0);
    EXPECT_EQ(fake.out.output, prompt + label + "55");
    // No console handle was obtained, so there is none to close.
    EXPECT_TRUE(fake.calls_of("CloseHandle").empty());
}

} // namespace
