// The scripted fake itself, where a slip in it would hide a fault of the layer.

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/fake/fake_platform.h"

namespace {

TEST(fake_platform, refuses_to_fail_a_call_it_does_not_know)
{
    fake_platform fake;
    EXPECT_THROW(fake.fail("WriteFlie"), std::invalid_argument);
    EXPECT_NO_THROW(fake.fail("WriteFile"));
}

TEST(fake_platform, gives_the_calls_back_to_the_one_it_displaced)
{
    fake_platform outer;
    {
        fake_platform inner;
        EXPECT_EQ(fake_platform::active, &inner);
    }
    EXPECT_EQ(fake_platform::active, &outer);
}

} // namespace
