// The C library's calls that the stand-in makes of the terminal, as a test of it would have
// them go: each passes on to the library's own, unless told here to fail, to raise a signal, or
// to let a test act as they wait.
// The test's program defines them, so that every call of the program reaches its definition.
#pragma once

namespace library_calls {

// tcsetattr fails with EIO while this holds.
inline bool refuse_settings = false;
// A signal that tcsetattr raises once, as soon as it has set the terminal; 0 for none.
inline int signal_once_set = 0;
// How many reads go through before one fails with EIO, once; -1 for none, as it is again
// once the failure is made: a test that sets this checks that its read got there.
inline int reads_before_a_failure = -1;
// Called before each poll that waits a while but not forever, with how long; none if null.
inline void (*before_a_timed_poll)(int milliseconds) = nullptr;
// How long, in all, the timed polls that ran out with nothing ready were asked to wait.
inline int milliseconds_run_out = 0;

} // namespace library_calls
