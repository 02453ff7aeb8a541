// Arbitrary terminal bytes in arbitrary reads: the decoder stays in bounds, always makes
// progress, and yields only key events that a keyboard can give.

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/posix/keys.h"
#include "tests/fuzz/chunks.h"

namespace {

bool is_key_code(std::uint16_t vk)
{
    return vk == 0x08 || vk == 0x09 || vk == 0x0C || vk == 0x0D || vk == 0x1B || vk == 0x20 ||
           (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E || (vk >= 0x30 && vk <= 0x39) ||
           (vk >= 0x41 && vk <= 0x5A) || (vk >= 0x70 && vk <= 0x7B) || (vk >= 0xBA && vk <= 0xC0) ||
           (vk >= 0xDB && vk <= 0xDE);
}

constexpr std::uint32_t modifiers = 0x10 | 0x08 | 0x02; // Shift, left Ctrl, left Alt

void check_key(const stand_in::key_event& key)
{
    fuzz::check(is_key_code(key.vk));
    fuzz::check((key.state & ~modifiers) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Every suffix decodes within its bounds and either takes bytes or asks for more.
    for (std::size_t at = 0; at < size; ++at) {
        const stand_in::decoded d = stand_in::decode_key(data + at, size - at);
        fuzz::check(d.used <= size - at);
        if (d.is_key) {
            fuzz::check(d.used > 0);
            check_key(d.key);
        }
    }

    stand_in::typed_keys typed;
    stand_in::key_event key{};
    for (const std::string& read : fuzz::chunks(data, size)) {
        for (std::size_t at = 0; at < read.size();) {
            const auto space = typed.space();
            fuzz::check(!space.empty());
            const std::size_t n = std::min(space.size(), read.size() - at);
            std::copy_n(read.begin() + static_cast<std::ptrdiff_t>(at), n, space.begin());
            typed.added(n);
            at += n;
            for (std::size_t keys = 0; typed.next(key); ++keys) {
                fuzz::check(keys <
                            stand_in::typed_keys::capacity); // each key takes a byte at least
                check_key(key);
            }
        }
    }
    return 0;
}
