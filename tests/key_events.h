// Key events as the tests compare them and print them in a failure.
#pragma once

#include <ostream>

#include "platform/posix/keys.h"

namespace stand_in {

inline bool operator==(const key_event& a, const key_event& b)
{
    return a.vk == b.vk && a.state == b.state && a.ch == b.ch;
}

inline void PrintTo(const key_event& k, std::ostream* os)
{
    *os << "{vk " << std::hex << k.vk << ", state " << k.state << ", ch " << int{k.ch} << "}";
}

} // namespace stand_in
