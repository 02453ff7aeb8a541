// The key wait, on the console input device (console_devices.h).
#pragma once

namespace console {

// What getch gives when the console can't be used.
inline constexpr int getch_failed = -1;

// One key press from the console keyboard, never echoed: its character code, 0 for an
// extended key (whose code the next call returns), getch_failed when the console can't be
// used.
int getch();

} // namespace console
