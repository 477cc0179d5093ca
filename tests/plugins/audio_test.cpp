#include <algorithm>
#include <cstring>
#include <span>

#include "plugins/test_plugin.h"

namespace vantik {
namespace {

using PluginAudio = PluginTest;

constexpr uint32_t kInsertDelay = 80;  // frames: down to the host's rate and up again
constexpr size_t kFrames = 9600;

/// The largest sample of the last tenth.
float SettledPeak(const std::vector<float>& samples) {
    return std::ranges::max(std::span(samples).last(samples.size() / 10));
}

/// The frame at which the answer to a click is loudest.
int ClickDelay(const CTestInstance& instance) {
    instance.Process(std::vector<float>(2 * kFrames));
    std::vector<float> click(2 * kFrames);
    click[0] = click[1] = 0.01f;
    const auto answer = instance.Process(click);
    return static_cast<int>(std::ranges::max_element(answer) - answer.begin()) / 2;
}

TEST_F(PluginAudio, EachInsertPointChangesTheSignalWithTheReportedDelay) {
    const CTestInstance plain;
    const uint32_t plainDelay = vantik_GetEstimatedDelay(plain);
    const int plainClick = ClickDelay(plain);

    for (const uint8_t point : {1, 2, 4, 8, 16}) {
        SCOPED_TRACE(int{point});
        const CTestPlugin inserted;
        inserted->insert_points = point;
        const CTestInstance instance("", WithPlugins(inserted.As("g"), "99"));

        EXPECT_EQ(vantik_GetEstimatedDelay(instance), plainDelay + kInsertDelay);
        EXPECT_NEAR(ClickDelay(instance), plainClick + kInsertDelay, 1);
        EXPECT_EQ(vantik_GetEstimatedDelay(instance), plainDelay + kInsertDelay);
        EXPECT_GT(SettledPeak(instance.Process(TwoTones(kFrames))), 0.05f);

        CTestClient(instance).Do(SetGain("g", 0));
        EXPECT_LT(SettledPeak(instance.Process(TwoTones(4 * kFrames))), 1e-3f);
    }
}

TEST_F(PluginAudio, PluginsAtOnePointWorkInTurnOnAnAlignedChunk) {
    const CTestPlugin probe;
    probe->insert_points = PLUGIN_INSERTPOS_INPUT | PLUGIN_INSERTPOS_OUTPUT;
    probe->ProcessInsert = [](void*, float* in, float* out, uint32_t point) {
        EXPECT_EQ(in, out);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(in) % 64, 0u);
        if (point == PLUGIN_INSERTPOS_OUTPUT) std::fill_n(out, 2 * 240, 0.8f);
    };
    const auto parameters = WithPlugins(probe.As("source") + plugin.As("a") + plugin.As("b"), "50");
    const CTestInstance instance("", parameters, 240);

    EXPECT_NEAR(SettledPeak(instance.Process(TwoTones(kFrames))), 0.2f, 1e-3f);
}

TEST_F(PluginAudio, AnInactiveOrListeningPluginLeavesSignalAndDelayAlone) {
    const CTestInstance plain;
    const uint32_t plainDelay = vantik_GetEstimatedDelay(plain);
    const auto plainOutput = plain.Process(TwoTones(kFrames));

    const CTestPlugin listener;
    listener->version = 3;  // always active
    listener->outputs = 0;
    listener->GetLatency = [](void*) { return 500u; };
    const CTestInstance instance("", WithPlugins(listener.As("ear") + plugin.As("g")));
    const CTestClient client(instance);
    client.Do(SetGain("ear", 0));

    EXPECT_EQ(vantik_GetEstimatedDelay(instance), plainDelay);
    EXPECT_EQ(instance.Process(TwoTones(kFrames)), plainOutput);
    EXPECT_EQ(vantik_GetEstimatedDelay(instance), plainDelay);

    for (const auto& [percent, delay] : {std::pair{50, plainDelay + kInsertDelay}, std::pair{100, plainDelay}}) {
        client.Do(SetGain("g", percent));
        instance.Process(TwoTones(64));
        EXPECT_EQ(vantik_GetEstimatedDelay(instance), delay);
    }
}

TEST_F(PluginAudio, AFirstVersionTableIsAlwaysActiveAndItsLatencyCounts) {
    plugin->version = 1;
    plugin->GetLatency = [](void*) { return 15u; };
    std::memset(&plugin->InitProcess3, 0xff, sizeof *plugin.Table() - offsetof(PluginFunctionTable, InitProcess3));
    const CTestInstance instance("", WithPlugins(plugin.As("a") + plugin.As("b")));
    instance.Process(TwoTones(64));

    EXPECT_EQ(vantik_GetEstimatedDelay(instance), vantik_GetEstimatedDelay(CTestInstance()) + kInsertDelay + 30);
}

TEST_F(PluginAudio, TheMeterAndTheMuteKeyFollowTheSignal) {
    plugin->insert_points = PLUGIN_INSERTPOS_BEFOREINPUT;
    const CTestInstance instance("", WithPlugins(plugin.As("g"), "200"));
    const CTestClient client(instance);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.Get("g.vu.amp.peak") != "50" && std::chrono::steady_clock::now() < deadline) {
        instance.Process(TwoTones(kFrames, 0.25f));
    }
    EXPECT_LT(std::chrono::steady_clock::now(), deadline);

    vantik_SetMetadata(instance, "g.mute", "yes");
    EXPECT_LT(SettledPeak(instance.Process(TwoTones(4 * kFrames))), 1e-3f);
}

}  // namespace
}  // namespace vantik
