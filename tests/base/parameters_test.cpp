/*
 * Checks how CParameters reads a text as a truth, and how a default gives way to a non-empty
 * environment variable.
 */
#include "base/parameters.h"

#include <gtest/gtest.h>

namespace vantik {
namespace {

TEST(Parameters, GetBool) {
    const auto read = [](const char* text) { return CParameters{{"K", text}}.GetBool("K"); };
    // A number is true when above zero. Other text is true unless it is false, no or n in either
    // case, so -99999999999, too large for an int, is true although -1 is not.
    for (const char* text :
         {"", "1", "2", "0x10", "+3", " 7", "TRUE", "Yes", "Y", "off", "f", "12abc", "-99999999999"}) {
        EXPECT_EQ(read(text), true) << text;
    }
    for (const char* text : {"0", "-1", "00", "0x0", "False", "NO", "N"}) EXPECT_EQ(read(text), false) << text;
    EXPECT_EQ((CParameters{{"k", "1"}}.GetBool("K")), std::nullopt);
}

TEST(Parameters, DefaultsComeFromTheEnvironmentUnlessEmpty) {
    setenv("VANTIK_TEST_SET", "inherited", 1);
    setenv("VANTIK_TEST_EMPTY", "", 1);
    CParameters parameters;
    parameters.SetDefault("VANTIK_TEST_SET", "fallback");
    parameters.SetDefault("VANTIK_TEST_EMPTY", "fallback");

    // Taken before the Set below, so it must keep the inherited value.
    const CParameters copy = parameters;
    parameters.Set("VANTIK_TEST_SET", "later");
    EXPECT_EQ(copy.Get("VANTIK_TEST_SET"), "inherited");
    EXPECT_EQ(copy.Get("VANTIK_TEST_EMPTY"), "fallback");
    EXPECT_EQ(parameters.Get("VANTIK_TEST_SET"), "later");
}

}  // namespace
}  // namespace vantik
