/*
 * Sends metadata through the C API to an instance that carries two plug-ins and compares what
 * reaches them with an expected list. The fixture alters both function tables before the instance
 * is created, so that a delivery ends up as one line of text in the shared list `calls`, which a
 * test empties with Take before it sends more.
 */
#include "plugins/test_plugin.h"

namespace vantik {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

std::string Pair(const char* key, const char* value) {
    return Concat(" ", key, "=", value ? value : "(removed)");
}

/// "rds" takes several values in one call; "old" takes them one by one.
class PluginMetadata : public PluginTest {
protected:
    Parameters RecordingParameters() {
        plugin->SetMetadata = [](void*, const char* key, const char* value) { calls.Add("rds" + Pair(key, value)); };
        plugin->SetMetadataMulti = [](void*, const char** pairs) {
            std::string call = "rds";
            // Only the keys are tested for null, so a null value in the middle removes that key
            // and does not end the list.
            for (; *pairs; pairs += 2) call += Pair(pairs[0], pairs[1]);
            calls.Add(call);
        };
        // With this version the values are expected through SetMetadata, although SetMetadataMulti
        // is left as it is in the table.
        old->version = 2;
        old->SetMetadata = [](void*, const char* key, const char* value) { calls.Add("old" + Pair(key, value)); };
        old->GetMetadataInfos = [](void*) {
            // The closing null stands where the value of "b" belongs, so only "a" with "x" is a
            // whole pair and "b" is expected to be left out.
            static const char* endsTooEarly[] = {"a", "x", "b", nullptr};
            return endsTooEarly;
        };
        SPY_ON(old, FreeMetadataInfos);
        return WithPlugins(plugin.As("rds") + old.As("old"));
    }

    // Must be declared before `instance`, whose initializer calls RecordingParameters and writes
    // into this table.
    CTestPlugin old;
    CTestInstance instance{"", RecordingParameters()};
};

TEST_F(PluginMetadata, OneValueGoesWhereItsKeySays) {
    // A prefix needs its dot: "rds" alone is an ordinary key for both, while "rds.a.b" reaches one
    // plug-in as "a.b".
    const struct {
        const char* key;
        const char* value;
        std::vector<std::string> expected;
    } cases[] = {
        {"text", "1", {"rds text=1", "old text=1"}},
        {"rds", "1", {"rds rds=1", "old rds=1"}},
        {"rds.a.b", "1", {"rds a.b=1"}},
        {"other.text", "", {"rds text=", "old text="}},
        {".text", "1", {}},
        {"rds.text", nullptr, {"rds rds.text=(removed)", "old rds.text=(removed)"}},
        {nullptr, "1", {}},
    };
    for (const auto& [key, value, expected] : cases) {
        vantik_SetMetadata(instance, key, value);
        EXPECT_THAT(calls.Take(), ElementsAreArray(expected));
    }
}

TEST_F(PluginMetadata, SeveralValuesAreSortedOutAndAPluginsOwnWin) {
    // The three titles show the precedence: "rds" gets its own value, "old" the first of the two
    // general ones.
    const char* pairs[] = {"rds.title", "own", "title", "all", "title", "second", "gone", nullptr, "x.y", "z", nullptr};
    vantik_SetMetadataMulti(instance, pairs);
    EXPECT_THAT(calls.Take(),
                ElementsAre("rds gone=(removed) title=own x.y=z", "old gone=(removed)", "old title=all", "old x.y=z"));

    // Nothing here is meant for "rds", which therefore gets no call at all.
    const char* forOne[] = {"old.a", "1", nullptr};
    vantik_SetMetadataMulti(instance, forOne);
    vantik_SetMetadataMulti(instance, nullptr);
    EXPECT_THAT(calls.Take(), ElementsAre("old a=1"));
}

TEST_F(PluginMetadata, TheKeysAreListedUnderThePluginsNames) {
    char** infos = vantik_GetMetadataInfos(instance);
    ASSERT_NE(infos, nullptr);
    EXPECT_THAT(std::vector<std::string>(infos, infos + 4), ElementsAre("rds.mute", "Silence while set", "old.a", "x"));
    EXPECT_EQ(infos[4], nullptr);
    vantik_FreeMetadataInfos(nullptr, infos);
    EXPECT_THAT(calls.Take(), ElementsAre("FreeMetadataInfos"));

    EXPECT_EQ(vantik_GetMetadataInfos(CTestInstance()), nullptr);
    EXPECT_EQ(vantik_GetMetadataInfos(nullptr), nullptr);
}

}  // namespace
}  // namespace vantik
