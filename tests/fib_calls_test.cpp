// The calls that fib makes, counted on the shipped function through the compiler's function
// instrumentation of the dialogue unit.

#include <gtest/gtest.h>

#include <cstdint>

std::int32_t fib(std::int32_t n);

namespace {

struct call_count {
    int calls = 0;
    int depth = 0;
    int deepest = 0;
};

call_count counted;

} // namespace

extern "C" {

// C linkage gives the hooks the plain names that instrumented code calls; the attribute keeps a
// hook from being instrumented and so calling itself without end.
__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* function, void*)
{
    if (function == reinterpret_cast<void*>(&fib)) {
        ++counted.calls;
        counted.deepest = std::max(counted.deepest, ++counted.depth);
    }
}

__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void* function, void*)
{
    if (function == reinterpret_cast<void*>(&fib)) {
        --counted.depth;
    }
}
}

namespace {

TEST(fib, makes_two_fib_minus_one_calls_nested_n_minus_one_deep)
{
    struct case_ {
        std::int32_t n;
        std::int32_t term;
        int calls;
        int deepest;
    };
    // `calls` is 2 * term - 1: fib(5) = 5 takes 9. Its deepest chain is 5, 4, 3, 2, hence 4; for n
    // = 1 the single call already makes 1.
    for (const case_& c : {case_{1, 1, 1, 1}, case_{2, 1, 1, 1}, case_{3, 2, 3, 2},
                           case_{5, 5, 9, 4}, case_{10, 55, 109, 9}}) {
        // `deepest` never falls by itself, so a larger case would spoil a later one.
        counted = {};
        EXPECT_EQ(fib(c.n), c.term);
        EXPECT_EQ(counted.calls, c.calls) << c.n;
        EXPECT_EQ(counted.deepest, c.deepest) << c.n;
    }
}

} // namespace
