// The console devices that the key wait reads, opened before the dialogue and closed after it.
#pragma once

namespace console {

void open_console();
void close_console();

} // namespace console
