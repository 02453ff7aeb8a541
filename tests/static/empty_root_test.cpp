// The static program in an empty root, a folder that holds the program alone: no C library,
// no loader. On a file, a pipe and a pseudo-terminal it gives, byte for byte, what the
// dynamic program of the same architecture gives.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tests/cases.h"
#include "tests/dialogue_texts.h"
#include "tests/e2e/files.h"
#include "tests/e2e/process.h"
#include "tests/e2e/pty.h"

namespace {

namespace fs = std::filesystem;
using e2e::closed;

// The folder, as /fib in it. Natively it is entered with chroot, which needs root, and holds
// the device node /dev/tty too, which the program opens for the console and which leads to
// the controlling terminal there as on any system. Under the emulator it is where every path
// is looked up first.
class empty_root {
public:
    empty_root()
    {
        std::string name = (fs::temp_directory_path() / "fib-empty-root-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
        }
        folder_ = name;
        fs::copy_file(STATIC_FIB_PATH, folder_ / "fib");
        if (!e2e::emulated) {
            fs::create_directory(folder_ / "dev");
            if (mknod((folder_ / "dev/tty").c_str(), S_IFCHR | 0666, makedev(5, 0)) != 0) {
                throw std::runtime_error("mknod of dev/tty in the empty root: " +
                                         std::string(std::strerror(errno)));
            }
            // A file system mounted nodev keeps its device nodes shut, and then the program
            // would find no terminal; without one of its own the test gets ENXIO.
            const int fd = open((folder_ / "dev/tty").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                close(fd);
            } else if (errno != ENXIO) {
                throw std::runtime_error("dev/tty in the empty root does not open (is " +
                                         fs::temp_directory_path().string() +
                                         " mounted nodev?): " + std::strerror(errno));
            }
        }
    }
    empty_root(const empty_root&) = delete;
    empty_root& operator=(const empty_root&) = delete;
    ~empty_root() { fs::remove_all(folder_); }

    e2e::launch launch(int terminal) const
    {
        if (e2e::emulated) {
            return {.terminal = terminal,
                    .args = {"-L", folder_.string(), (folder_ / "fib").string()},
                    .program = e2e::emulator.front()};
        }
        return {.terminal = terminal, .args = {folder_.string(), "/fib"}, .program = "chroot"};
    }

private:
    fs::path folder_;
};

// What a run gave: the bytes of its standard output and error, or on a terminal all that the
// terminal showed and whether the program waited for a key, and how it ended.
struct outcome {
    std::string out;
    std::string err;
    e2e::ending end;
    bool waited_for_key = false;
};

void expect_same(const outcome& dynamic, const outcome& in_empty_root)
{
    // One that the test had to end says nothing of the other.
    ASSERT_TRUE(dynamic.end.exited) << "the dynamic program did not end";
    EXPECT_EQ(in_empty_root.out, dynamic.out);
    EXPECT_EQ(in_empty_root.err, dynamic.err);
    EXPECT_EQ(in_empty_root.end.exited, dynamic.end.exited);
    EXPECT_EQ(in_empty_root.end.status, dynamic.end.status);
    EXPECT_EQ(in_empty_root.waited_for_key, dynamic.waited_for_key);
}

// A text of the dialogue without the line ends around it, which a terminal may show
// otherwise (the line feed as CR LF).
std::string within_lines(const std::string& text)
{
    const std::size_t first = text.find_first_not_of("\r\n");
    return text.substr(first, text.find_last_not_of("\r\n") + 1 - first);
}

struct input_case : fib_tests::row {
    const char* name;
    std::string input;
    // What a terminal shows last before the key wait.
    std::string shown_last;
};

const input_case input_cases[] = {
    {.name = "term", .input = "10\n", .shown_last = within_lines(fib_tests::label) + "55"},
    {.name = "out_of_range", .input = "47\n", .shown_last = within_lines(fib_tests::out_of_range)},
    {.name = "no_number", .input = "dez\n", .shown_last = within_lines(fib_tests::out_of_range)},
    {.name = "nothing", .input = "", .shown_last = within_lines(fib_tests::out_of_range)},
};

class in_an_empty_root : public testing::TestWithParam<input_case> {
protected:
    void SetUp() override
    {
        if (!e2e::emulated && geteuid() != 0) {
            GTEST_SKIP() << "a native program enters the empty root with chroot, which needs root";
        }
        root_.emplace();
    }

    e2e::launch dynamic(int terminal = closed) const { return {.terminal = terminal}; }
    e2e::launch in_empty_root(int terminal = closed) const { return root_->launch(terminal); }

    static outcome on_files(const e2e::launch& how, const std::string& input)
    {
        int in = e2e::temp_file(input);
        int out = e2e::temp_file();
        int err = e2e::temp_file();
        const e2e::ending end = e2e::wait(e2e::start({in, out, err}, how));
        outcome got{e2e::contents(out), e2e::contents(err), end};
        for (int* fd : {&in, &out, &err}) {
            e2e::close_fd(*fd);
        }
        return got;
    }

    static outcome on_pipes(const e2e::launch& how, const std::string& input)
    {
        e2e::pipe_ends in = e2e::make_pipe();
        e2e::pipe_ends out = e2e::make_pipe();
        e2e::pipe_ends err = e2e::make_pipe();
        if (write(in.write, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
            throw std::runtime_error("the input's write to the pipe");
        }
        e2e::close_fd(in.write);
        const pid_t pid = e2e::start({in.read, out.write, err.write}, how);
        for (int* fd : {&in.read, &out.write, &err.write}) {
            e2e::close_fd(*fd);
        }
        outcome got{e2e::read_to_end(out.read), e2e::read_to_end(err.read), e2e::wait(pid)};
        e2e::close_fd(out.read);
        e2e::close_fd(err.read);
        return got;
    }

    // The line typed once the prompt is out, and a key once the last text is out and the
    // program waits with the terminal echoing no more: so each byte of the screen comes at
    // the same point of the dialogue in every run.
    static outcome on_a_terminal(const e2e::launch& with_terminal, const input_case& c)
    {
        int master = closed;
        int slave = closed;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty: " + std::string(std::strerror(errno)));
        }
        e2e::launch how = with_terminal;
        how.terminal = slave;
        const pid_t pid = e2e::start({slave, slave, slave}, how);
        // Only the program holds the terminal: its reads end once it has ended.
        e2e::close_fd(slave);
        std::string screen;
        // Each waits for its condition while the program runs, and throws when it never comes.
        const auto shows = [&](const std::string& text) {
            std::string why;
            const bool shown = e2e::eventually(
                [&] {
                    screen += e2e::read_ready(master);
                    return screen.find(text) != std::string::npos || !e2e::running(pid);
                },
                pid, why);
            if (!shown) {
                throw std::runtime_error("the terminal never showed " + e2e::escaped(text) + ", " +
                                         why + "; the screen: " + e2e::escaped(screen));
            }
        };
        const auto type = [&](const std::string& keys) {
            if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
                throw std::runtime_error("typing on the terminal");
            }
        };
        // Whether, once the last text is out, the program waits with the terminal's echo and
        // line editing off, as in the key wait; not once it has ended.
        const auto waits_quietly = [&] {
            bool waits = false;
            const bool settled = e2e::eventually([&] {
                termios settings{};
                waits = e2e::running(pid) && tcgetattr(master, &settings) == 0 &&
                        (settings.c_lflag & (ECHO | ICANON)) == 0;
                return waits || !e2e::running(pid);
            });
            if (!settled) {
                throw std::runtime_error("the program kept the terminal's echo or line editing");
            }
            return waits;
        };
        shows(fib_tests::prompt);
        std::string line = c.input;
        if (line.empty()) {
            line = "\x04"; // end of file, at the start of a line
        } else if (line.back() == '\n') {
            line.back() = '\r';
        }
        type(line);
        shows(c.shown_last);
        const bool waited = waits_quietly();
        if (waited) {
            type("k");
        }
        const e2e::ending end = e2e::wait(pid);
        screen += e2e::read_to_end(master);
        e2e::close_fd(master);
        return {screen, "", end, waited};
    }

private:
    std::optional<empty_root> root_;
};

TEST_P(in_an_empty_root, gives_on_a_file_what_the_dynamic_program_gives)
{
    const std::string& input = GetParam().input;
    expect_same(on_files(dynamic(), input), on_files(in_empty_root(), input));
}

TEST_P(in_an_empty_root, gives_on_a_pipe_what_the_dynamic_program_gives)
{
    const std::string& input = GetParam().input;
    expect_same(on_pipes(dynamic(), input), on_pipes(in_empty_root(), input));
}

TEST_P(in_an_empty_root, gives_on_a_terminal_what_the_dynamic_program_gives)
{
    expect_same(on_a_terminal(dynamic(), GetParam()), on_a_terminal(in_empty_root(), GetParam()));
}

INSTANTIATE_TEST_SUITE_P(dialogue, in_an_empty_root, testing::ValuesIn(input_cases),
                         fib_tests::case_name);

} // namespace
