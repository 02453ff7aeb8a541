// How long the key wait gives the rest of a key after a byte that may begin it, over a slow
// link: about as long as full-screen programs give it. The tests that send a key in pieces
// read it here too.
#pragma once

#include <chrono>

namespace stand_in {

inline constexpr std::chrono::milliseconds rest_of_a_key{100};

} // namespace stand_in
