// The key wait, and the console devices it reads: their start-up step, before the
// descriptors and the streams, and their exit step, after the streams are taken down.
#pragma once

namespace console {

// What getch gives when the console can't be used.
inline constexpr int getch_failed = -1;

// One key press from the console keyboard, never echoed: its character code, 0 for an
// extended key (whose code the next call returns), getch_failed when the console can't be
// used.
int getch();

void open_console();
void close_console();

} // namespace console
