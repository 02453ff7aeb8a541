// The console layer: the standard streams and the key wait.
#pragma once

#include "console/getch.h"
#include "console/istream.h"
#include "console/ostream.h"

namespace console {

extern istream cin;
extern ostream cout;
extern ostream cerr;
extern ostream clog;

// Before the dialogue: the console devices, the descriptors, the streams.
void startup();
// After it: the streams taken down, their buffers written out, the console closed.
// Reports whether every byte inserted reached the system.
bool shutdown();

} // namespace console
