// Arbitrary output bytes through the descriptor write, with writes that fail or take only
// part: what reaches the system is exactly the text-mode translation, each byte once, in
// pieces of at most 128 bytes that never end between a line feed's CR and its LF.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/descriptor.h"
#include "tests/fake/fake_platform.h"
#include "tests/fuzz/chunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t plan_size = std::min<std::size_t>(data[0] % 16, size - 1);
    std::deque<std::int32_t> plan;
    for (std::size_t i = 1; i <= plan_size; ++i) {
        plan.push_back(data[i] == 0xFF ? fake_file::write_fails : data[i] % 140);
    }
    const std::uint8_t* bytes = data + 1 + plan_size;
    const auto count = static_cast<std::int32_t>(size - 1 - plan_size);

    std::string translated;
    std::vector<bool> inserted_cr; // the CR in front of a line feed
    for (std::int32_t i = 0; i < count; ++i) {
        if (bytes[i] == '\n') {
            translated += '\r';
            inserted_cr.push_back(true);
        }
        translated += static_cast<char>(bytes[i]);
        inserted_cr.push_back(false);
    }

    fake_platform fake;
    fake.out.takes = plan;
    console::detail::setup_descriptors();
    std::int32_t done = 0;
    for (std::size_t attempt = 0; done < count; ++attempt) {
        fuzz::check(attempt <= plan_size); // once the plan is used up, every write takes all
        const std::int32_t n = console::detail::fd_write(1, bytes + done, count - done);
        fuzz::check(n >= 0 && n <= count - done);
        done += n;
    }
    fuzz::check(fake.out.output == translated);

    std::size_t at = 0; // where each piece stands in the translation
    for (const std::string& piece : fake.out.writes) {
        fuzz::check(!piece.empty() && piece.size() <= console::detail::piece_size);
        fuzz::check(translated.compare(at, piece.size(), piece) == 0);
        fuzz::check(!inserted_cr[at + piece.size() - 1]);
        std::int32_t take = static_cast<std::int32_t>(piece.size());
        if (!plan.empty()) {
            take = std::min(take, plan.front());
            plan.pop_front();
        }
        at += static_cast<std::size_t>(std::max(take, 0));
    }
    return 0;
}
