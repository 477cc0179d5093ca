/*
 * Checks that CMetadataStore announces changes, tracks which keys are unread, and reads its values
 * as truths and numbers.
 */
#include "control/metadata_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantik {
namespace {

using testing::ElementsAre;

TEST(MetadataStore, AChangeIsAnnouncedAndStaysUnreadUntilItIsRead) {
    CMetadataStore store;
    int announced = 0;
    store.SetListener([&] { ++announced; });

    // One call announces once however many keys it sets, and a null for a key that does not exist
    // leaves nothing unread.
    store.SetMany({{"a", "1"}, {"b", "2"}, {"absent", nullptr}});
    EXPECT_EQ(announced, 1);
    // Reading marks a as read, so only b is left; removing a later makes it unread again.
    EXPECT_EQ(store.GetMetadataString("a"), "1");
    EXPECT_THAT(store.GetUnreadKeys(), ElementsAre("b"));

    EXPECT_TRUE(store.Remove("a"));
    EXPECT_THAT(store.GetUnreadKeys(), ElementsAre("a", "b"));
    EXPECT_EQ(store.GetMetadataString("a"), std::nullopt);
    EXPECT_FALSE(store.Remove("a"));
    EXPECT_EQ(announced, 2);
}

TEST(MetadataStore, ValuesReadAsTruthsAndNumbers) {
    const struct {
        const char* text;
        std::optional<bool> truth;
        std::optional<int32_t> number;
    } cases[] = {
        {"", true, {}},      {"Off", true, {}},  {"No", false, {}},        {"-3", false, -3}, {"0x10", false, 16},
        {"12abc", true, {}}, {"  42", true, 42}, {"4294967296", true, {}}, {nullptr, {}, {}},
    };
    CMetadataStore store;
    for (const auto& [text, truth, number] : cases) {
        SCOPED_TRACE(text);
        // 4294967296 is 2^32 and does not fit int32_t, so it is true but no number; the null after
        // it must clear it.
        store.Set("key", text);
        EXPECT_EQ(store.GetMetadataBool("key"), truth);
        EXPECT_EQ(store.GetMetadataInt("key"), number);
    }
}

}  // namespace
}  // namespace vantik
