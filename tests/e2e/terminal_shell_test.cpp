// The built program on a pseudo-terminal under an interactive bash: stopped and brought back
// with fg and bg, started with "&", left by a script, and beside a pipeline partner; and
// under dash, which sets the terminal for no job.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/cases.h"
#include "tests/dialogue_texts.h"
#include "tests/e2e/pty.h"

namespace {

using e2e::console_session;
using e2e::has_gone;
using e2e::tty;

// Starts bash on the terminal, as a user's interactive shell; the options after --norc.
// Gives back once its prompt shows.
void start_bash(console_session& t, const std::vector<std::string>& options)
{
    std::vector<std::string> args = {"--norc"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("-i");
    t.start({tty, tty, tty}, {.args = args, .program = "/bin/bash"});
    // Its prompt: the line editor holds the terminal.
    if (const ::testing::AssertionResult prompt = t.shows("bash-"); !prompt) {
        throw std::runtime_error(std::string("no prompt of bash: ") + prompt.message());
    }
}

// Under an interactive shell: a stopped wait comes back raw with fg, and a job put in the
// background, stopped again by its read, dies of kill at once.
TEST(terminal, under_a_job_control_shell)
{
    console_session t;
    start_bash(t, {"--noprofile"});
    const auto run_until_the_wait = [&] {
        t.type(e2e::fib_command_line() + "\r");
        EXPECT_TRUE(t.shows_the_prompt());
        t.type("3\r");
        EXPECT_TRUE(t.shows_the_term("2"));
        const pid_t fib = e2e::child_of(t.pid());
        EXPECT_TRUE(t.waiting_for_a_key());
        return fib;
    };

    const pid_t first = run_until_the_wait();
    e2e::send_signal(first, SIGTSTP);
    ASSERT_TRUE(t.shows("Stopped"));
    t.forget();
    t.type("fg\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    t.type("a");
    EXPECT_TRUE(has_gone(first));

    t.forget();
    const pid_t second = run_until_the_wait();
    e2e::send_signal(second, SIGTSTP);
    ASSERT_TRUE(t.shows("Stopped"));
    t.forget();
    t.type("bg\r");
    ASSERT_TRUE(t.shows("&"));
    ASSERT_TRUE(e2e::eventually([&] { return e2e::state_of(second) == 'T'; }));
    t.type("kill %1\r");
    EXPECT_TRUE(has_gone(second));
}

struct fg_case : fib_tests::row {
    const char* name;
    bool empty_line_first;
};

// Started with "&" under a shell whose line editor holds the terminal, then brought back
// with fg: each line is read with the settings the shell gives the job in the foreground, an
// empty one first too, and those are the settings the job leaves at exit. The shell puts its
// own back once the job has ended, so it is held stopped until then.
class a_job_started_in_the_background_then_fg : public ::testing::TestWithParam<fg_case> {};

TEST_P(a_job_started_in_the_background_then_fg, reads_its_line)
{
    if (e2e::emulated) {
        GTEST_SKIP() << "under qemu-user the job was once seen never to come back to its read "
                        "after fg; the kernel's job control is checked natively";
    }
    console_session t;
    start_bash(t, {"--noprofile"});
    t.type(e2e::fib_command_line() + " &\r");
    const pid_t job = e2e::child_of(t.pid());
    ASSERT_TRUE(e2e::eventually([&] { return e2e::state_of(job) == 'T'; }));
    t.type("fg\r");
    ASSERT_TRUE(t.in_state_of(job, 'S'));
    const termios in_the_foreground = t.settings();
    if (GetParam().empty_line_first) {
        const long long before = e2e::bytes_read_by(job);
        t.type("\r");
        ASSERT_TRUE(e2e::eventually([&] { return e2e::bytes_read_by(job) > before; }));
        ASSERT_TRUE(e2e::eventually([&] { return e2e::same(t.settings(), in_the_foreground); }));
    }
    t.forget();
    t.type("12");
    EXPECT_TRUE(t.shows("12"));
    t.type("\r");
    EXPECT_TRUE(t.shows_the_term("144"));
    ASSERT_TRUE(t.waiting_for_a_key());
    e2e::send_signal(t.pid(), SIGSTOP);
    ASSERT_TRUE(t.in_state('T'));
    t.type("k");
    EXPECT_TRUE(has_gone(job));
    EXPECT_TRUE(e2e::same(t.settings(), in_the_foreground));
    e2e::send_signal(t.pid(), SIGCONT);
}

INSTANTIATE_TEST_SUITE_P(
    terminal, a_job_started_in_the_background_then_fg,
    ::testing::Values(fg_case{.name = "the_number_first", .empty_line_first = false},
                      fg_case{.name = "an_empty_line_first", .empty_line_first = true}),
    fib_tests::case_name);

// A folder of the test's own, with what a script's redirections and gates need; gone with it.
class scratch_folder {
public:
    scratch_folder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "fib-terminal-XXXXXX");
        if (mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error("mkdtemp: no folder for the test");
        }
        path_ = name;
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    ~scratch_folder() { std::filesystem::remove_all(path_); }
    std::string path(const std::string& name) const { return (path_ / name).string(); }
    std::string file(const std::string& name, const std::string& bytes = "") const
    {
        const std::string at = path(name);
        std::ofstream(at) << bytes;
        return at;
    }
    static std::string contents(const std::string& at)
    {
        std::ifstream in(at);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};

// A second copy started in the background while a first one waits for its key finds the
// terminal raw: those are not the user's settings. Brought back with fg once the first has
// ended, it waits for its key raw, and leaves the terminal as the shell had it.
TEST(terminal, a_copy_started_in_the_background_during_another_ones_wait)
{
    const scratch_folder folder;
    const std::string gate = folder.path("gate");
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    console_session t;
    start_bash(t, {"--noprofile", "--noediting"});
    const termios at_the_prompt = t.settings();
    const std::string fib = e2e::fib_command_line();
    t.type("(read go < " + gate + "; echo 20 | " + fib + ") & " + fib + "\r");
    ASSERT_TRUE(t.shows_the_prompt());
    t.type("10\r");
    ASSERT_TRUE(t.shows_the_term("55"));
    ASSERT_TRUE(t.waiting_for_a_key());
    const int opened = open(gate.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    ASSERT_EQ(write(opened, "go\n", 3), 3);
    close(opened);
    ASSERT_TRUE(t.shows_the_term("6765")); // the second one computed
    // Stopped at its read before the first ends, the subshell it runs in with it: the shell
    // tells of the job at its next prompt.
    ASSERT_TRUE(e2e::a_child_stopped(t.pid()));
    t.type("x");
    ASSERT_TRUE(t.shows("Stopped"));
    t.forget();
    t.type("fg\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    t.forget();
    t.type("y");
    ASSERT_TRUE(t.shows("bash-"));
    EXPECT_EQ(t.screen().substr(0, t.screen().find("bash-")), "") << "echoed";
    EXPECT_TRUE(e2e::same(t.settings(), at_the_prompt));
}

struct editor_case : fib_tests::row {
    const char* name;
    const char* option; // of bash's: --noediting, or one that leaves the line editor on
};

// A job continued in the background leaves the terminal to its shell, with or without the
// shell's line editor.
class a_job_continued_in_the_background : public ::testing::TestWithParam<editor_case> {};

TEST_P(a_job_continued_in_the_background, takes_nothing_back)
{
    if (e2e::emulated) {
        GTEST_SKIP() << "under qemu-user on a busy machine the job, brought back with fg from "
                        "the stop of its read, was seen to stop once more at once (about 1 "
                        "try in 10); the kernel's job control is checked natively";
    }
    console_session t;
    start_bash(t, {GetParam().option});
    t.type(e2e::fib_command_line() + "\r");
    ASSERT_TRUE(t.shows_the_prompt());
    t.type("45\r");
    const pid_t job = e2e::child_of(t.pid());
    ASSERT_TRUE(t.computing(job));
    t.forget();
    t.type("\x1a");
    ASSERT_TRUE(t.shows("Stopped"));
    const termios at_the_prompt = t.settings();
    t.forget();
    t.type("bg\r");
    ASSERT_TRUE(t.shows("&"));
    ASSERT_TRUE(t.in_state_of(job, 'R'));
    EXPECT_TRUE(e2e::same(t.settings(), at_the_prompt));
    // Its key wait stops it again; brought back, it still waits for a key.
    ASSERT_TRUE(t.in_state_of(job, 'T'));
    t.forget();
    t.type("fg\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    EXPECT_TRUE(e2e::running(t.pid()));
    EXPECT_EQ(e2e::state_of(job), 'S');
    t.type("k");
    EXPECT_TRUE(has_gone(job));
}

INSTANTIATE_TEST_SUITE_P(
    terminal, a_job_continued_in_the_background,
    ::testing::Values(editor_case{.name = "with_the_line_editor", .option = "--noprofile"},
                      editor_case{.name = "without_it", .option = "--noediting"}),
    fib_tests::case_name);

// Under a shell that sets the terminal for no job (dash), a job stopped by SIGSTOP in its wait
// leaves the terminal raw. Continued in the background, it gives back the settings it found,
// and stops at its read.
TEST(terminal, continued_in_the_background_after_sigstop_gives_the_settings_back)
{
    console_session t;
    t.start({tty, tty, tty}, {.args = {"-i", "-m"}, .program = "/bin/dash"});
    t.type("PS1='da''sh> '\r"); // the echo of the line is no prompt
    ASSERT_TRUE(t.shows("dash> "));
    const termios at_the_prompt = t.settings();
    t.type(e2e::fib_command_line() + "\r");
    ASSERT_TRUE(t.shows_the_prompt());
    t.type("3\r");
    ASSERT_TRUE(t.waiting_for_a_key());
    const pid_t job = e2e::child_of(t.pid());
    t.forget();
    e2e::send_signal(job, SIGSTOP);
    ASSERT_TRUE(t.shows("dash> "));
    ASSERT_TRUE(e2e::raw_for_a_key(t.settings())) << "dash set the terminal itself";
    t.type("bg\r");
    EXPECT_TRUE(e2e::eventually([&] { return e2e::same(t.settings(), at_the_prompt); }));
    ASSERT_TRUE(t.in_state_of(job, 'T'));
    // dash's kill continues no stopped job: the signal ends it as it goes on.
    e2e::send_signal(job, SIGTERM);
    e2e::send_signal(job, SIGCONT);
    EXPECT_TRUE(has_gone(job));
}

const std::string term_40 = fib_tests::prompt + fib_tests::label + "102334155";

// bash without its line editor on the terminal, and the files of a job's redirections: the
// term 40 as its number, and a file for its output.
class a_shell_with_a_number_file : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_bash(t, {"--noprofile", "--noediting"});
        at_the_prompt = t.settings();
    }

    const scratch_folder folder;
    const std::string in = folder.file("in", "40\n");
    const std::string out = folder.file("out");
    console_session t;
    termios at_the_prompt{};
};

// A script that starts the program with "&" and ends leaves it in a process group that no
// shell knows (orphaned), in the background once the shell has the terminal back: such a
// group may not touch the terminal. The program computes, its key wait fails at once, and
// the terminal is as the shell has it, all along.
TEST_F(a_shell_with_a_number_file, a_job_left_by_a_script_that_ended_leaves_the_terminal_alone)
{
    // It ends once the program has its number: before the term, so as the program computes.
    t.type("sh -c '" + e2e::fib_command_line() + " < " + in + " > " + out + " & until [ -s " + out +
           " ]; do :; done'\r");
    // Written at its exit, after the key wait.
    ASSERT_TRUE(
        t.until([&] { return scratch_folder::contents(out) == term_40; }, "the term's file"))
        << "the file: " << e2e::escaped(scratch_folder::contents(out));
    EXPECT_TRUE(e2e::same(t.settings(), at_the_prompt));
    t.forget();
    t.type("echo done\r");
    EXPECT_TRUE(t.shows("done\r\n"));
}

struct script_case : fib_tests::row {
    const char* name;
    const char* shell;
    std::vector<std::string> options;
    // A line editor takes the settings it finds at its prompt for the terminal's own: there,
    // the wait's, which it puts back after each line.
    bool line_editor = false;
};

// A script that starts the program with "&" and ends during its key wait leaves it in a
// process group that no shell knows (orphaned), in the background once the shell has the
// terminal back, with no signal to tell it. The wait sees that its group has lost the
// terminal, at the latest when a key comes, and ends; what is typed at the shell's next
// prompt is the shell's, and a shell without a line editor has the terminal as it had it.
class a_job_left_by_a_script_during_its_key_wait : public ::testing::TestWithParam<script_case> {};

TEST_P(a_job_left_by_a_script_during_its_key_wait, leaves_the_keys_to_the_shell)
{
    const script_case& c = GetParam();
    const scratch_folder folder;
    const std::string in = folder.file("in", "3\n");
    const std::string out = folder.file("out");
    const std::string gate = folder.path("gate");
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    console_session t;
    t.start({tty, tty, tty}, {.args = c.options, .program = c.shell});
    t.type("PS1='[''ok]$ '\r"); // the echo of the line is no prompt
    ASSERT_TRUE(t.shows("[ok]$ "));
    const termios at_the_prompt = t.settings();
    t.forget();
    t.type("sh -c '" + e2e::fib_command_line() + " < " + in + " > " + out + " & read go < " + gate +
           "'\r");
    // Its key wait has begun while the script's group has the terminal.
    ASSERT_TRUE(t.until([&] { return e2e::raw_for_a_key(t.settings()); },
                        "the terminal raw for the key wait"));
    const pid_t job = e2e::child_of(e2e::child_of(t.pid()));
    const int opened = open(gate.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    ASSERT_EQ(write(opened, "go\n", 3), 3);
    close(opened);
    // Typed as soon as the shell has the terminal back: whether or not the wait has seen it
    // yet, the keys are the shell's.
    ASSERT_TRUE(t.shows("[ok]$ "));
    t.forget();
    t.type("echo ty''ped\r"); // the command's output, unlike its echo, shows "typed"
    EXPECT_TRUE(t.shows("typed\r\n")) << testing::PrintToString(t.screen());
    ASSERT_TRUE(has_gone(job));
    // The label and the term are written at its exit, after the key wait.
    EXPECT_EQ(scratch_folder::contents(out), fib_tests::prompt + fib_tests::label + "2");
    if (!c.line_editor) {
        EXPECT_TRUE(e2e::same(t.settings(), at_the_prompt));
    }
}

INSTANTIATE_TEST_SUITE_P(
    terminal, a_job_left_by_a_script_during_its_key_wait,
    ::testing::Values(script_case{.name = "under_bash_without_its_line_editor",
                                  .shell = "/bin/bash",
                                  .options = {"--norc", "--noprofile", "--noediting", "-i"}},
                      script_case{.name = "under_bash_with_its_line_editor",
                                  .shell = "/bin/bash",
                                  .options = {"--norc", "--noprofile", "-i"},
                                  .line_editor = true},
                      script_case{
                          .name = "under_dash", .shell = "/bin/dash", .options = {"-i", "-m"}}),
    fib_tests::case_name);

// A script stopped during the key wait of the program it started with "&" gives the terminal
// back to the shell, with no signal to the program, whose group a shell still knows: the wait
// sees that it has lost the terminal, puts back the settings it found and stops at its read.
// Brought back with fg, it takes the terminal raw again and ends on a key.
TEST(terminal, a_job_whose_script_stops_during_its_key_wait_stops_at_its_read)
{
    const scratch_folder folder;
    const std::string in = folder.file("in", "3\n");
    const std::string gate = folder.path("gate");
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    console_session t;
    start_bash(t, {"--noprofile", "--noediting"});
    const termios at_the_prompt = t.settings();
    t.type("sh -c '" + e2e::fib_command_line() + " < " + in + " > /dev/null & read go < " + gate +
           "'\r");
    ASSERT_TRUE(t.until([&] { return e2e::raw_for_a_key(t.settings()); },
                        "the terminal raw for the key wait"));
    const pid_t script = e2e::child_of(t.pid());
    const pid_t job = e2e::child_of(script);
    e2e::send_signal(script, SIGSTOP);
    ASSERT_TRUE(t.shows("Stopped"));
    ASSERT_TRUE(t.in_state_of(job, 'T'));
    EXPECT_TRUE(e2e::same(t.settings(), at_the_prompt));
    t.forget();
    t.type("fg\r");
    ASSERT_TRUE(t.until([&] { return e2e::raw_for_a_key(t.settings()); },
                        "the terminal raw again for the key wait"));
    t.type("k");
    EXPECT_TRUE(has_gone(job));
    const int opened = open(gate.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    ASSERT_EQ(write(opened, "go\n", 3), 3);
    close(opened);
    EXPECT_TRUE(has_gone(script));
    EXPECT_TRUE(t.shows("bash-"));
    EXPECT_TRUE(e2e::same(t.settings(), at_the_prompt));
}

// Brought to the foreground while it computes, as with "fib < number &" then fg, the job
// leaves the terminal to the keys typed then, and takes it for its key wait: an Esc typed
// with a command ends the wait, and the shell runs the command. The shell sends no SIGCONT to
// a job that runs.
TEST_F(a_shell_with_a_number_file,
       a_job_brought_to_the_foreground_while_it_computes_leaves_the_keys_typed)
{
    t.type(e2e::fib_command_line() + " < " + in + " > " + out + " &\r");
    const pid_t fib = e2e::child_of(t.pid());
    t.type("fg\r");
    if (!t.computing(fib)) {
        GTEST_SKIP() << "the term was computed before the test saw it computing";
    }
    t.forget();
    t.type("\x1b"
           "echo typed\r");
    if (!t.shows("^[echo typed\r\n")) {
        GTEST_SKIP() << "the key wait had begun before the keys: typed too late";
    }
    t.forget();
    EXPECT_TRUE(has_gone(fib));
    EXPECT_TRUE(t.shows("typed\r\n")) << "the command's output";
    EXPECT_TRUE(e2e::same(t.settings(), at_the_prompt));
    EXPECT_EQ(scratch_folder::contents(out), term_40);
}

// Keys typed while the term is computed signal nothing to the program's pipeline partners:
// a partner's handler of SIGURG or SIGIO never runs.
TEST_F(a_shell_with_a_number_file, keys_typed_during_the_computation_signal_no_partner)
{
    const std::string partner = "(trap 'echo signalled' URG IO; cat > /dev/null; echo ended)";
    t.type(e2e::fib_command_line() + " < " + in + " | " + partner + "\r");
    ASSERT_TRUE(t.shows(partner + "\r\n"));
    t.forget();
    t.type("z");
    // Echoed, so typed before the key wait took the terminal.
    if (!t.shows("z")) {
        GTEST_SKIP() << "the key wait had begun before the key: typed too late";
    }
    ASSERT_TRUE(t.shows("ended"));
    EXPECT_EQ(t.screen().find("signalled"), std::string::npos);
}

} // namespace
