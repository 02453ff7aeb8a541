// The standard streams' start-up and exit steps.
#pragma once

namespace console {

// Creates the three buffers and the four streams on descriptors 0, 1 and 2.
void setup_streams();
// Takes the four streams down; writes nothing.
void destroy_streams();
// Releases the three buffers, writing what is pending; reports whether all of it got out.
bool Iostream_delete();

} // namespace console
