/*
 * Checks that text is read into rights, where one letter can bring in others and a dash leaves
 * nothing but itself, and that flags set directly are written back without such additions.
 */
#include "tools/perm/access.h"

#include <gtest/gtest.h>

namespace vantik::perm {
namespace {

TEST(Access, ReadingAddsTheImpliedRights) {
    const std::pair<const char*, const char*> cases[] = {
        {"S", "SAxvwsp"}, {"A", "Axvwsp"}, {"s", "xvws"}, {"w", "xvw"}, {"v", "v"},      {"x", "x"},
        {"p", "p"},       {"", ""},        {"A-x", "-"},  {"Xa? ", ""}, {"pvvx", "xvp"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Access::UnmarshalText(text).MarshalText(), expected) << text;
}

TEST(Access, WritingKeepsTheFlagsAsTheyAre) {
    EXPECT_EQ((Access{.admin = true, .inactive = true}).MarshalText(), "A-");
}

}  // namespace
}  // namespace vantik::perm
