// The scripted fake itself, where a slip in it would hide a fault of the layer.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fake/fake_platform.h"

namespace {

// The message of the logic error that `call` throws; empty when it throws none.
template <class Call> std::string refusal(Call call)
{
    try {
        call();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "";
}

TEST(fake_platform, refuses_to_fail_a_call_it_does_not_know)
{
    fake_platform fake;
    EXPECT_THROW(fake.fail("WriteFlie"), std::invalid_argument);
    EXPECT_NO_THROW(fake.fail("WriteFile"));
}

// A second fake would take the calls from the one the test looks at.
TEST(fake_platform, refuses_a_second_one_while_one_lives)
{
    fake_platform fake;
    EXPECT_NE(refusal([] { fake_platform second; }).find("second fake"), std::string::npos);
    GetStdHandle(STD_INPUT_HANDLE);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"GetStdHandle in"});
}

TEST(fake_platform, refuses_a_platform_call_with_none_alive)
{
    {
        fake_platform gone;
    }
    EXPECT_NE(refusal([] { GetStdHandle(STD_INPUT_HANDLE); }).find("GetStdHandle"),
              std::string::npos);
    fake_platform again;
    EXPECT_NE(GetStdHandle(STD_INPUT_HANDLE), INVALID_HANDLE_VALUE);
}

} // namespace
