// The key wait's times, which the tests that watch it read here too.
#pragma once

#include <chrono>

namespace stand_in {

// How long the rest of a key gets after a byte that may begin it, over a slow link: about as
// long as full-screen programs give it.
inline constexpr std::chrono::milliseconds rest_of_a_key{100};
// How often a wait with no key looks whether its group still has the terminal: each look
// wakes the process, which costs it processor time.
inline constexpr std::chrono::milliseconds foreground_look{1000};

} // namespace stand_in
