// The console layer over the POSIX stand-in, without the dialogue, for the tests of the two
// together. `keys`: the key wait, called twice as for an extended key, and the two codes
// written as text to standard output. `devices`: both console devices opened and the output
// one closed, then one key read from the input one, raw, and its character written as text.
// `copy`: standard input to standard output through one WriteFile; the status says whether
// it took every byte.

#include <cstdio>
#include <string>
#include <unistd.h>

#include "console/console_devices.h"
#include "console/getch.h"
#include "platform/winapi.h"

namespace {

int show_two_keys()
{
    console::detail::open_console();
    const int first = console::getch();
    const int second = console::getch(); // an extended key's code, with no wait
    console::detail::close_console();
    std::printf("%d %d", first, second);
    return 0;
}

int key_after_closing_the_output()
{
    const HANDLE in = console::detail::open_device("CONIN$");
    const HANDLE out = console::detail::open_device("CONOUT$");
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !CloseHandle(out) ||
        !SetConsoleMode(in, 0)) {
        return 1;
    }
    INPUT_RECORD event{};
    DWORD got = 0;
    const BOOL read = ReadConsoleInputA(in, &event, 1, &got);
    if (!CloseHandle(in) || !read || got != 1) {
        return 1;
    }
    std::printf("%d", event.Event.KeyEvent.uChar.AsciiChar);
    return 0;
}

int copy_in_one_write()
{
    std::string bytes;
    char chunk[65536];
    for (ssize_t n; (n = read(STDIN_FILENO, chunk, sizeof chunk)) > 0;) {
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    const auto size = static_cast<DWORD>(bytes.size());
    DWORD put = 0;
    const BOOL ok = WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), size, &put, nullptr);
    return ok && put == size ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "keys") {
        return show_two_keys();
    }
    if (what == "devices") {
        return key_after_closing_the_output();
    }
    if (what == "copy") {
        return copy_in_one_write();
    }
    return 2;
}
