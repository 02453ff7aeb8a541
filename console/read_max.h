// The largest request the text-mode read serves, which sizes what it takes from the system.
#pragma once

#include <cstdint>

namespace console::detail {

inline constexpr std::int32_t read_max = 512;

} // namespace console::detail
