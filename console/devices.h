// The console devices that the key wait reads: their start-up step, before the descriptors
// and the streams, and their exit step, after the streams are taken down.
#pragma once

namespace console {

void open_console();
void close_console();

} // namespace console
