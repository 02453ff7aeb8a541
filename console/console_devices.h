// The console devices "CONIN$" and "CONOUT$", which the key wait reads: their start-up step,
// before the descriptors and the streams, and their exit step, after the streams are taken
// down.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/winapi.h"

namespace console::detail {

// What the start-up step sets up, and what the key wait keeps between its calls.
struct console_devices {
    HANDLE conin = INVALID_HANDLE_VALUE;
    HANDLE conout = INVALID_HANDLE_VALUE;
    // An extended key's code, for the next getch without a read.
    std::optional<std::uint8_t> pending_extended;
};

console_devices& devices();

// A console device opened for reading and writing, shared; the invalid handle when it can't
// be.
HANDLE open_device(const char* name);

// Nothing pending, both devices opened; a failed open is not reported.
void open_console();
void close_console();

} // namespace console::detail
