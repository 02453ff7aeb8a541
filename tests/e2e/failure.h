// How the end-to-end helpers fail: a failed call throws, so that a failed set-up never passes
// for the state under test.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace e2e {

// A call failed: says which, and why. Not as a std::system_error: UBSan checks its inline
// constructor with a pipe of its own, which a test that has used up every descriptor leaves
// it none for.
[[noreturn]] inline void fail(const std::string& what, int error = errno)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

} // namespace e2e
