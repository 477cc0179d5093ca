/*
 * Tests the audio calls of the C interface on real instances: whole chunks, separate channel
 * planes, and a queue that takes packets of other sizes. Several tests give the same input to two
 * instances and take one output as the reference, so they need no stored sound. Samples are
 * interleaved stereo: buffer indexes count floats while the calls count frames, hence the factors
 * of 2.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <limits>
#include <random>

#include "api/test_instance.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace vantik {
namespace {

constexpr int kFloat = VANTIK_FORMAT_F32_LE;

// Works in place, one chunk at a time. With 64 frames the buffer has 129 floats and the planes
// start at 1 and 65; sample 5 goes to channel 1, frame 2. The input must be a whole number of
// chunks, or the last round would index past its end.
std::vector<float> ProcessPlanar(vantik_Process* process, std::vector<float> samples) {
    const size_t frames = vantik_GetProcessChunkFrames(process);
    std::vector<float> planes(2 * frames + 1);
    float* const channels[] = {&planes[1], &planes[1 + frames]};  // off any alignment
    for (size_t at = 0; at < samples.size(); at += 2 * frames) {
        for (size_t i = 0; i < 2 * frames; ++i) channels[i % 2][i / 2] = samples[at + i];
        vantik_ProcessAudio_Planar(process, channels, channels);
        for (size_t i = 0; i < 2 * frames; ++i) samples[at + i] = channels[i % 2][i / 2];
    }
    return samples;
}

/// Adds more than it takes, so that the output is often full.
std::vector<float> ProcessInRandomPackets(vantik_Process* process, const std::vector<float>& input) {
    std::vector<float> output(input.size());
    std::mt19937 random(1);
    // Both counters are in floats. vantik_AddAudio returns the frames it did not take, so only the
    // accepted ones advance the input. The loop ends once all output is out, so the input must
    // fill whole chunks, or its remainder would stay queued for good.
    for (size_t added = 0, taken = 0; taken < input.size();) {
        const auto frames = static_cast<uint32_t>(std::min<size_t>(random() % 3000, (input.size() - added) / 2));
        added += size_t{2} * (frames - vantik_AddAudio(process, input.data() + added, frames, kFloat));
        taken += size_t{2} * vantik_GetAudio(process, output.data() + taken, random() % 1500, kFloat);
    }
    return output;
}

TEST(Audio, AllThreeRoadsGiveTheSameSound) {
    const auto input = TwoTones(size_t{5} * 3840);  // a whole number of chunks of every size
    for (const uint32_t* frames = vantik_GetPossibleChunkSizeInFrames(); *frames; ++frames) {
        const auto make = [&] { return CTestInstance({}, MakeParameters(), *frames); };
        const auto output = make().Process(input);
        // Three silent outputs would be equal too, so this first makes sure that there is sound.
        EXPECT_GT(std::ranges::max(output), 0.05f);
        EXPECT_TRUE(ProcessPlanar(make(), input) == output) << *frames;
        EXPECT_TRUE(ProcessInRandomPackets(make(), input) == output) << *frames;
    }
}

TEST(Audio, PaddingCompletesTheLastChunkWithSilence) {
    auto input = TwoTones(4000);
    const CTestInstance instance;
    EXPECT_EQ(vantik_AddPadAudio(instance), 0u);
    // 4000 frames are 62 chunks of 64, which makes 3968, and 32 over; the padding adds the missing
    // 32 for 63 chunks, or 4032 frames.
    EXPECT_EQ(vantik_AddAudio(instance, input.data(), 4000, kFloat), 0u);
    EXPECT_EQ(vantik_GetOutputCount(instance), 3968u);
    EXPECT_EQ(vantik_AddPadAudio(instance), 32u);

    // The resize appends zeros, so the reference run gets as input the silence that the padding
    // added here.
    input.resize(size_t{2} * 4032);
    std::vector<float> output(input.size());
    EXPECT_EQ(vantik_GetAudio(instance, output.data(), 5000, kFloat), 4032u);
    EXPECT_TRUE(output == CTestInstance().Process(input));
}

TEST(Audio, TheQueueNeverDropsFrames) {
    const CLogCapture log(vantik_SetLoggerCallback);
    const CTestInstance instance;
    std::vector<int16_t> packet(size_t{2} * 5000);
    // Of 5000 frames 4096 fit and 904 come back. The next 10 are still taken, as the start of a
    // chunk that has to wait for room in the output.
    EXPECT_EQ(vantik_AddAudio(instance, packet.data(), 5000, VANTIK_FORMAT_S16_LE), 904u);
    EXPECT_EQ(vantik_AddAudio(instance, packet.data(), 10, VANTIK_FORMAT_S16_LE), 0u);

    EXPECT_EQ(vantik_AddPadAudio(instance), 0u) << "no room";
    EXPECT_EQ(vantik_AddAudio(instance, packet.data(), 10, 9), 10u);
    EXPECT_EQ(vantik_AddAudio(instance, nullptr, 10, kFloat), 10u);
    EXPECT_EQ(vantik_GetAudio(instance, packet.data(), 100, 0), 0u);
    EXPECT_EQ(vantik_GetAudio(instance, nullptr, 100, kFloat), 0u);
    EXPECT_EQ(vantik_GetOutputCount(instance), vantik_GetMaxPacketFrame(instance));
    EXPECT_TRUE(log.Has(Severity::Error, "vantik_GetAudio without valid payload buffer"));

    // Taking 64 frames makes room for one chunk, so the 10 waiting frames can now be completed
    // with 54.
    EXPECT_EQ(vantik_GetAudio(instance, packet.data(), 64, VANTIK_FORMAT_S16_LE), 64u);
    EXPECT_EQ(vantik_AddPadAudio(instance), 54u);
}

TEST(Audio, BadBuffersAreRefused) {
    const CTestInstance instance;
    const CLogCapture log(vantik_SetLoggerCallback);
    float* const out = vantik_GetBufferOut(instance);
    // A marker where the first call would write its first sample and the second its frame 1: still
    // 7 means that neither wrote there.
    out[1] = 7;
    vantik_ProcessAudio(instance, nullptr, out + 1);
    float* const channels[] = {out, nullptr};
    vantik_ProcessAudio_Planar(instance, channels, channels);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(log.Text(),
              "vantik_ProcessAudio with unaligned pointers\nvantik_ProcessAudio_Planar with null pointer\n");
}

TEST(Audio, ASetReachesTheSoundTheDelayAndTheMeters) {
    const CTestInstance plain, changed;
    const CTestClient client(changed);
    client.Do(R"({"set":{"settings":{"gain":{"out":-20},"delay":{"on":true,"delay":0.01}}}})");

    const auto settledPeak = [](const CTestInstance& instance) {
        const auto output = instance.Process(TwoTones(96000));
        return *std::max_element(output.end() - 9600, output.end());
    };
    // Dividing by the untouched instance cancels what both do to the tones: a tenth of its peak is
    // -20 dB.
    EXPECT_NEAR(20 * std::log10(settledPeak(changed) / settledPeak(plain)), -20, 0.1);
    // 0.01 s at 48 kHz is 480 frames.
    EXPECT_EQ(vantik_GetEstimatedDelay(changed), vantik_GetEstimatedDelay(plain) + 480);
    EXPECT_NE(client.Get("vu.out"), CTestClient(plain).Get("vu.out"));
}

TEST(Audio, StaysInBoundsWhileOtherThreadsGiveCommands) {
    // Declared first, so destroyed last: each jthread asks its thread to stop and joins it before
    // the instance goes.
    const CTestInstance instance;
    const std::jthread audio([&](std::stop_token stop) {
        const auto inBounds = [](float sample) { return std::abs(sample) < 1; };
        while (!stop.stop_requested()) ASSERT_TRUE(std::ranges::all_of(instance.Process(TwoTones(640)), inBounds));
    });
    const std::jthread watcher([&](std::stop_token stop) {
        const CTestClient client(instance);
        while (!stop.stop_requested()) {
            client.Do(R"({"change":null})");
            ASSERT_GT(vantik_GetEstimatedDelay(instance), 0u);
        }
    });

    const CTestClient client(instance);
    for (int round = 0; round < 20; ++round) {
        client.Do(R"({"factoryload":"TZ III - 3x6 - HF V3"})");
        client.Do(R"({"set":{"preset":{"limiter":{"drive":3}},"settings":{"delay":{"on":true,"delay":0.01}}}})");
        client.Do(R"({"undo":null})");
        client.Do(R"({"load":"Natural"})");
    }
}

/// A steady tone of 0.3, the same in both channels or another in each.
std::vector<float> Tone(size_t frames, bool mono) {
    std::vector<float> samples(2 * frames);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double step = mono || i % 2 == 0 ? 0.131 : 0.057;  // radians per frame: 1 kHz, 435 Hz
        samples[i] = 0.3f * static_cast<float>(std::sin(static_cast<double>(i / 2) * step));
    }
    return samples;
}

/// The level of each 100 ms after `from`, in dB.
std::vector<double> LevelsAfter(const std::vector<float>& samples, size_t from) {
    // Counted in floats over both channels at 48 kHz, as the start index is; a shorter rest at the
    // end is left out.
    constexpr size_t kWindow = 2 * 4800;
    std::vector<double> levels;
    for (size_t at = from; at + kWindow <= samples.size(); at += kWindow) {
        double sum = 0;
        for (size_t i = at; i < at + kWindow; ++i) sum += double{samples[i]} * samples[i];
        // The small term keeps the logarithm finite: pure silence gives -200 dB, a sine of 0.3
        // about -13.5 dB.
        levels.push_back(10 * std::log10(sum / kWindow + 1e-20));
    }
    return levels;
}

TEST(Audio, AChunkWithAWildSampleSoundsAsAChunkOfSilence) {
    using Limits = std::numeric_limits<float>;
    // Floats near a million lie 0.0625 apart, so 1000000.06f is the next one above it and the
    // smallest magnitude tried.
    const struct {
        float sample;
        bool mono;
        size_t channel;
    } cases[] = {
        {Limits::quiet_NaN(), true, 0},
        {-Limits::infinity(), false, 1},
        {1000000.06f, true, 1},
        {-2e6f, false, 0},
        {2e6f, true, 0},
        {1e7f, false, 1},
    };
    constexpr size_t kFrames = 72000;  // 1.5 s
    constexpr size_t kAt = 12000;      // the frame of the wild sample
    CLogCapture log(vantik_SetLoggerCallback);
    const size_t chunk = vantik_GetProcessChunkFrames(CTestInstance());
    // With chunks of 64, frame 12000 lies in the middle of chunk 187, frames 11968 to 12031, so
    // this is 2 * 12032 = 24064.
    const size_t after = 2 * (kAt / chunk + 1) * chunk;  // the first sample of the next chunk
    const auto withSilentChunk = [&](bool mono) {
        auto input = Tone(kFrames, mono);
        std::fill_n(input.begin() + 2 * (kAt / chunk * chunk), 2 * chunk, 0.0f);
        return CTestInstance().Process(input);
    };
    // Indexed by the mono flag, so the stereo run must come first.
    const std::vector<float> expected[] = {withSilentChunk(false), withSilentChunk(true)};

    for (const auto& [sample, mono, channel] : cases) {
        SCOPED_TRACE(testing::Message() << (mono ? "mono " : "stereo ") << sample << " in " << channel);
        // Otherwise a warning from an earlier case would satisfy the wait below.
        log.Clear();
        auto input = Tone(kFrames, mono);
        input[2 * kAt + channel] = sample;
        const CTestInstance instance;
        const auto output = instance.Process(input);
        // The audio thread only counts; the update thread's next tick writes the warning, while the instance runs.
        EXPECT_TRUE(
            Eventually([&] { return log.Has(Severity::Warn, " Got invalid process input -> injecting silence"); }));

        const auto magnitude = [](float x) { return std::abs(x); };
        EXPECT_LE(std::ranges::max(output, {}, magnitude), std::ranges::max(expected[mono], {}, magnitude) + 0.01f);
        const auto levels = LevelsAfter(output, after);
        const auto expectedLevels = LevelsAfter(expected[mono], after);
        // Starts at 0, so louder windows do not count, only the furthest drop below the reference.
        double deepest = 0;
        for (size_t i = 0; i < levels.size(); ++i) deepest = std::min(deepest, levels[i] - expectedLevels[i]);
        EXPECT_GT(deepest, -0.5) << "dB below the run with a silent chunk";
    }
}

}  // namespace
}  // namespace vantik
