// Rows of the tests' tables: each row names its case, and gtest shows and names it so.
#pragma once

#include <concepts>
#include <ostream>
#include <string>

namespace fib_tests {

// A table's row derives from this and has a `name`.
struct row {};

template <std::derived_from<row> Case> void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The last argument of INSTANTIATE_TEST_SUITE_P for a table of rows.
inline constexpr auto case_name = [](const auto& info) { return std::string(info.param.name); };

} // namespace fib_tests
