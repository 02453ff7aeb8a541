/*
 * Keeps both console handles and the pending extended key code in one static object, which getch
 * reaches through devices() and whose handles stay invalid until open_console has run.
 */
#include "console/console_devices.h"

#include <initializer_list>

namespace console::detail {
namespace {

console_devices the_devices;

} // namespace

console_devices& devices()
{
    return the_devices;
}

HANDLE open_device(const char* name)
{
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

void open_console()
{
    // Also drops a pending key code, so that the next getch reads a fresh key.
    the_devices = console_devices{};
    the_devices.conin = open_device("CONIN$");
    the_devices.conout = open_device("CONOUT$");
}

void close_console()
{
    // Only what opened: closing the invalid handle is itself an error on Windows.
    for (HANDLE handle : {the_devices.conin, the_devices.conout}) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    the_devices.conin = the_devices.conout = INVALID_HANDLE_VALUE;
}

} // namespace console::detail
