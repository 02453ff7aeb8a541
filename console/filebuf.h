// The buffer between a stream and its descriptor.
#pragma once

#include <array>
#include <cstdint>

namespace console {

class filebuf {
public:
    // Room for the data; a refill asks the descriptor for this much.
    static constexpr std::int32_t size = 512;
    // Room in front of the data for characters put back.
    static constexpr std::int32_t reserve = 4;
    static constexpr std::int32_t eof = -1;

    // Fresh, empty areas on descriptor `fd`.
    void open(int fd);
    // Writes pending output, hands unread input back to the descriptor and leaves it, which
    // stays open; reports whether no output was left undelivered.
    bool close();

    // Output: takes up to `count` bytes and reports how many it took.
    std::int32_t sputn(const char* bytes, std::int32_t count);
    // Writes the pending output; false when some of it stays pending.
    bool sync();

    // Input: the next character, 0 to 255, without consuming it; eof at end of input.
    std::int32_t peek();
    void bump() { ++get_begin_; }

private:
    std::int32_t pending() const { return put_end_ - put_begin_; }

    int fd_ = -1;
    std::array<std::uint8_t, reserve + size> area_{};
    std::int32_t get_begin_ = reserve;
    std::int32_t get_end_ = reserve;
    std::int32_t put_begin_ = reserve;
    std::int32_t put_end_ = reserve;
};

} // namespace console
