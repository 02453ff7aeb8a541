// Arbitrary terminal bytes in arbitrary reads: the decoder stays in bounds, always makes
// progress, and yields only key events that a keyboard can give.

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/posix/keys.h"
#include "tests/fuzz/chunks.h"

namespace {

namespace vk = stand_in::vk;

bool is_key_code(std::uint16_t code)
{
    const auto in = [&](std::uint16_t first, std::uint16_t last) {
        return code >= first && code <= last;
    };
    return code == vk::backspace || code == vk::tab || code == vk::clear || code == vk::enter ||
           code == vk::escape || code == vk::space || in(vk::page_up, vk::down) ||
           code == vk::insert || code == vk::del || in(vk::digit(0), vk::digit(9)) ||
           in(vk::letter('A'), vk::letter('Z')) || in(vk::f(1), vk::f(12)) ||
           in(vk::semicolon, vk::backquote) || in(vk::left_bracket, vk::quote);
}

constexpr std::uint32_t modifiers =
    stand_in::modifier::shift | stand_in::modifier::ctrl | stand_in::modifier::alt;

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
            for (std::size_t keys = 0; typed.next(key, at < read.size()); ++keys) {
                fuzz::check(keys <
                            stand_in::typed_keys::capacity); // each key takes a byte at least
                check_key(key);
            }
        }
    }
    return 0;
}
