// Descriptors 0, 1 and 2 over the process's standard handles, all in text mode:
// a line feed goes out as CR LF, carriage returns vanish on input and 0x1A ends it.
#pragma once

#include <cstdint>

#include "console/read_max.h"

// The layer below the stream buffers, which only the console layer and its tests call.
namespace console::detail {

inline constexpr int descriptor_count = 3;
// Translated bytes go to the system in pieces of at most this size.
inline constexpr std::int32_t piece_size = 128;

void setup_descriptors();
bool is_chardev(int fd);

// What fd_read gives when a system call failed.
inline constexpr std::int32_t read_failed = -1;

// Up to `size` bytes, and at most read_max, text mode applied; 0 at end of input, read_failed
// when a system call failed.
std::int32_t fd_read(int fd, std::uint8_t* buffer, std::int32_t size);

// Translates and writes `count` bytes; returns how many of them reached the system in full.
std::int32_t fd_write(int fd, const std::uint8_t* bytes, std::int32_t count);

// Moves the file position back over what the system delivered behind the consumed input,
// given that the last `unread` bytes that fd_read returned were not consumed.
void fd_hand_back(int fd, std::int32_t unread);

} // namespace console::detail
