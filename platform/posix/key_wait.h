// The key wait's reads of the console input.
#pragma once

#include "platform/winapi.h"

namespace stand_in {

// Sets the terminal for the key wait in `mode`, one without line input: raw, or as it is
// while lines typed ahead are read; what is typed from then on is no key typed ahead.
bool key_reads_begin(int fd, DWORD mode);

} // namespace stand_in
