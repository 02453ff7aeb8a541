// Fuzz input as a run of chunks: a length byte, then that many bytes, again and again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

inline std::vector<std::string> chunks(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> out;
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = data[at++];
        const std::size_t take = length < size - at ? length : size - at;
        out.emplace_back(reinterpret_cast<const char*>(data + at), take);
        at += take;
    }
    return out;
}

// Stops the run the way a fuzzer notices.
inline void check(bool holds)
{
    if (!holds) {
        __builtin_trap();
    }
}

} // namespace fuzz
