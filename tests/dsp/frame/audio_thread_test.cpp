#include <gtest/gtest.h>

#include <sys/resource.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cfenv>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <thread>
#include <type_traits>

#include "dsp/frame/chain_rig.h"
#include "dsp/frame/heap_watch.h"
#include "support/log_capture.h"

namespace vantik::dsp {
namespace {

using Limits = std::numeric_limits<float>;

constexpr std::array kBadSamples{Limits::quiet_NaN(), Limits::infinity(), -Limits::max(), 1e30f};
constexpr std::string_view kInvalidInput = " Got invalid process input -> injecting silence";

void ExpectSameReadings(const VuRecord& vu, const VuRecord& clean) {
    EXPECT_NEAR(vu.in.vu.vu[1], clean.in.vu.vu[1], 0.1);
    EXPECT_NEAR(vu.in.bs_moment, clean.in.bs_moment, 0.1);
    EXPECT_NEAR(vu.settings.monodetect.dev, clean.settings.monodetect.dev, 0.1);
    EXPECT_NEAR(vu.out.vu.vu[1], clean.out.vu.vu[1], 0.3);
    EXPECT_NEAR(vu.r128.bs_moment, clean.r128.bs_moment, 0.3);
}

/// One bad sample in the middle of a programme: from the host, or else from a plug-in at the given point.
void ExpectRecovery(PresetMode mode, float sample, std::optional<InsertPoint> point) {
    SCOPED_TRACE(testing::Message() << sample << " at " << static_cast<int>(point.value_or(InsertPoint{})));
    ChainRig clean;
    ChainRig rig;
    clean.model.preset = rig.model.preset = BusyPreset(mode);
    const auto programme = Programme(1.5);
    auto input = programme;
    if (point) {
        clean.plugins.Add(*point, {});
        rig.plugins.Add(*point, {.run = [=, chunks = 0](StereoBlock chunk) mutable {
            chunk[40][1] = ++chunks == 100 ? sample : chunk[40][1];
        }});
    } else {
        input[6440][1] = sample;
    }

    const CLogCapture log;
    clean.Run(programme);
    clean.chain->LogAudioFaults();
    EXPECT_EQ(log.Text(), "");
    const auto output = rig.Run(input);
    EXPECT_EQ(log.Text(), "") << "the audio thread only counts";
    rig.chain->LogAudioFaults();
    EXPECT_TRUE(log.Has(Severity::Warn, kInvalidInput));
    EXPECT_TRUE((Samples(std::span(output)).abs() < 1).all());
    ExpectSameReadings(rig.model.vu, clean.model.vu);
}

TEST(AudioThread, RecoversFromBadSamplesOfTheHost) {
    for (std::size_t index = 0; index < kBadSamples.size(); ++index) {
        ExpectRecovery(kModes[index], kBadSamples[index], std::nullopt);
    }
}

TEST(AudioThread, RecoversFromBadSamplesOfAPlugin) {
    ExpectRecovery(PresetMode::Vexmor, 1e30f, InsertPoint::Input);
    ExpectRecovery(PresetMode::Tz3, Limits::quiet_NaN(), InsertPoint::BeforeClip);
    ExpectRecovery(PresetMode::Tz2, Limits::quiet_NaN(), InsertPoint::Output);
    ExpectRecovery(PresetMode::Tz1, 2e6f, InsertPoint::BeforeInput);
}

// Bad chunks from the host and from a plug-in, one after another: the audio thread neither logs nor allocates for
// them, and the update thread's next look writes one warning for all of them, and none when no more came.
TEST(AudioThread, OnlyCountsBadChunksAndTheUpdateThreadWarnsOnceForThem) {
    ChainRig rig;
    int chunks = 0;
    rig.plugins.Add(InsertPoint::BeforeClip, {.run = [&](StereoBlock chunk) {
                        if (chunks % 3 == 1) chunk[7][0] = Limits::infinity();
                    }});
    auto programme = Programme(0.2);
    rig.Run(programme);  // settles, and sizes whatever is sized on first use
    rig.chain->LogAudioFaults();
    const CLogCapture log;

    Signal<2> chunk(64);
    const long before = HeapCallsOfThisThread();
    for (; chunks < 60; ++chunks) {
        std::copy_n(programme.begin() + chunks * 64, 64, chunk.begin());
        if (chunks % 3 == 0) chunk[11][1] = kBadSamples[chunks % kBadSamples.size()];
        rig.Process(chunk);
    }
    EXPECT_EQ(HeapCallsOfThisThread() - before, 0);
    EXPECT_EQ(log.Text(), "");

    rig.chain->LogAudioFaults();
    rig.chain->LogAudioFaults();
    ASSERT_EQ(log.Lines().size(), 1u) << log.Text();
    EXPECT_EQ(log.Lines()[0].severity, Severity::Warn);
    EXPECT_EQ(log.Lines()[0].text, kInvalidInput);
}

/// Minor page faults the calling thread has taken so far: each is a trap into the kernel to map a page first
/// touched, which may wait on reclaim. Major faults are left out: they read back a page the kernel swapped out, which
/// memory pressure on the machine causes, not the code.
long PageFaultsOfThisThread() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Every buffer the chain writes while it runs is touched when it is built: the audio thread faults in no page, also
// while the history a new AGC reads again fills over its first seconds.
TEST(AudioThread, FaultsInNoPageOverTheFirstSeconds) {
    ChainRig rig;
    const auto programme = Programme(13.5);
    Signal<2> chunk(64);
    const auto play = [&](std::size_t from, std::size_t to) {
        for (std::size_t at = from; at + chunk.size() <= to; at += chunk.size()) {
            std::copy_n(programme.begin() + static_cast<std::ptrdiff_t>(at), chunk.size(), chunk.begin());
            rig.Process(chunk);
        }
    };
    play(0, programme.size() / 27);
    const long before = PageFaultsOfThisThread();
    play(programme.size() / 27, programme.size());
    EXPECT_EQ(PageFaultsOfThisThread() - before, 0);
}

TEST(AudioThread, FlushesDenormalsAndPutsTheHostsModeBack) {
    const auto halfOfSmallest = [] {
        volatile float smallest = Limits::min();
        return smallest / 2;
    };
    ChainRig rig;
    float insideTheChain = 1;
    rig.plugins.Add(InsertPoint::Input, {.run = [&](StereoBlock) { insideTheChain = halfOfSmallest(); }});
    auto chunk = Programme(0.01);

    std::fesetround(FE_UPWARD);
    std::feclearexcept(FE_ALL_EXCEPT);
    rig.Process(std::span(chunk).first(64));
    const int flags = std::fetestexcept(FE_ALL_EXCEPT);
    const int rounding = std::fegetround();
    std::fesetround(FE_TONEAREST);

    EXPECT_EQ(insideTheChain, 0);
    EXPECT_GT(halfOfSmallest(), 0);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(rounding, FE_UPWARD);
}

/// Different values for each `round`, among them all that size a buffer or a filter.
void ChangeEverything(ParameterModel& model, int round) {
    model.preset = BusyPreset(kModes[round % kModes.size()]);
    model.preset.limiter.post_filter = static_cast<LimHilbertFilter>(round / 4 % 8);
    model.preset.limiter.latency = 0.5f + static_cast<float>(round % 20) / 2;
    model.preset.bandlook.latency = 0.5f + static_cast<float>(round % 7);
    model.settings.general = {round % 16 < 12, static_cast<HistoryUnit>(round % 4)};
    model.settings.gain.in = static_cast<float>(round % 5);
    model.settings.delay = {round % 2 == 0, static_cast<float>(round % 3) / 10};
    model.settings.r128.on = round % 3 == 0;
}

// Each way into the heap is counted, so that the audio thread cannot reach it unseen.
TEST(HeapWatch, CountsEveryWayIntoTheHeap) {
    const auto counted = [](auto call) {
        const long before = HeapCallsOfThisThread();
        call();
        return HeapCallsOfThisThread() - before;
    };
    // volatile, so that the compiler keeps each call and its free.
    void* volatile memory = nullptr;
    EXPECT_GE(counted([&] { memory = std::malloc(64); }), 1);
    EXPECT_GE(counted([&] { memory = std::realloc(memory, 4096); }), 1);
    EXPECT_GE(counted([&] { std::free(memory); }), 1);
    EXPECT_GE(counted([&] { memory = std::calloc(8, 8); }), 1);
    std::free(memory);
#ifndef __SANITIZE_THREAD__
    // The thread sanitizer's allocator calls no hook for an aligned block, so there these two go unseen.
    EXPECT_GE(counted([&] { memory = std::aligned_alloc(64, 64); }), 1);
    std::free(memory);
    void* aligned = nullptr;
    EXPECT_GE(counted([&] { ASSERT_EQ(posix_memalign(&aligned, 64, 64), 0); }), 1);
    std::free(aligned);
#endif
    struct alignas(128) Wide {
        char bytes[128];
    };
    const auto newAndDelete = [](auto* unused) {
        using Object = std::remove_pointer_t<decltype(unused)>;
        Object* volatile object = new Object;
        delete object;
    };
    EXPECT_GE(counted([&] { newAndDelete(static_cast<std::array<char, 100>*>(nullptr)); }), 2);
    EXPECT_GE(counted([&] { newAndDelete(static_cast<Wide*>(nullptr)); }), 2);
}

// Each way to wait for a lock is counted, and trying one is not.
TEST(HeapWatch, CountsEveryWaitForALock) {
    const auto counted = [](auto call) {
        const long before = LockWaitsOfThisThread();
        call();
        return LockWaitsOfThisThread() - before;
    };
    std::mutex mutex;
    std::shared_mutex shared;
    EXPECT_EQ(counted([&] { const std::lock_guard lock(mutex); }), 1);
    EXPECT_EQ(counted([&] { const std::unique_lock lock(shared); }), 1);
    EXPECT_EQ(counted([&] { const std::shared_lock lock(shared); }), 1);
    EXPECT_EQ(counted([&] { const std::unique_lock lock(mutex, std::try_to_lock); }), 0);
}

/// A plug-in that holds the signal back by what it reports, as a real one does, or says nothing of it; its line is
/// made here, not while it runs.
CFakePlugins::Plugin DelayingPlugin(std::size_t frames, bool reports) {
    auto line = std::make_shared<std::vector<StereoFrame>>(frames, StereoFrame{0, 0});
    return {.run =
                [line, at = std::size_t{0}](StereoBlock chunk) mutable {
                    for (StereoFrame& frame : chunk) {
                        std::swap(frame, (*line)[at]);
                        at = (at + 1) % line->size();
                    }
                },
            .reportedDelay = reports ? static_cast<std::uint32_t>(frames) : 0u};
}

/// One thing the control thread does, and how many chunks the audio thread then runs before the next.
struct ControlStep {
    CStageChainBase::Change change;
    int chunks;
    std::optional<bool> operate = std::nullopt;  ///< the full bypass's switch, where the step sets it
    bool everything = true;                      ///< whether it changes every other setting too
};

/// The first second as a host comes up: every third round a new preset, whose crossfade outlasts the ten chunks, so
/// that one comes in during another, and each round changing every setting, among them the full bypass.
std::vector<ControlStep> EveryTenChunks() {
    std::vector<ControlStep> steps;
    for (int round = 0; round < 100; ++round) {
        steps.push_back({round % 3 == 0 ? CStageChainBase::Change::NewSound : CStageChainBase::Change::Edit, 10});
    }
    return steps;
}

constexpr int kChunksPerSecond = kHostRateHz / 64;

/// Loads as they come on air, each run to its end: one that waits for another, and one while the full bypass rests.
std::vector<ControlStep> LoadsOnAir() {
    using enum CStageChainBase::Change;
    return {
        {NewSound, kChunksPerSecond / 20},          {NewSound, 3 * kChunksPerSecond},
        {Edit, kChunksPerSecond / 2, false, false}, {NewSound, 2 * kChunksPerSecond, false},
        {Edit, kChunksPerSecond / 4, true, false},
    };
}

struct Watch {
    const char* name;
    /// How much programme the chain runs before the count starts, on the rig's first settings.
    double secondsBefore;
    std::vector<InsertPoint> plugins;
    std::vector<ControlStep> steps;
    /// Whether some change runs to its end, through every stage.
    bool wholeChanges = true;
    /// Whether the plug-ins report their delay: where they say nothing, the path and the bypass switch seek it.
    bool reports = true;
};

// Every road of a change on the audio thread, while the control thread changes every setting and loads new sounds.
// With a plug-in inside the path it runs split, seeks the plug-ins' delay and reads their reported latency at each
// load.
void WatchAudioThread(const Watch& watch) {
    SCOPED_TRACE(watch.name);
    const CLogCapture log;
    const long beforeConstruction = HeapCallsOfThisThread();
    ChainRig rig;
    ASSERT_GT(HeapCallsOfThisThread(), beforeConstruction) << "the count works";
    for (const InsertPoint point : watch.plugins) rig.plugins.Add(point, DelayingPlugin(480, watch.reports));

    const auto programme = Programme(1);
    Signal<2> output(64);
    std::size_t chunks = 0;
    const auto play = [&] {
        rig.chain->Process(programme[chunks++ * output.size() % programme.size()].data(), output[0].data());
    };
    while (chunks * output.size() < watch.secondsBefore * kHostRateHz) play();
    rig.chain->GetVU();
    // From here on, what this thread runs is the audio thread's work.
    SetLogSeverity(Severity::Debug);

    std::atomic<std::size_t> played = chunks;
    std::atomic<bool> done = false;
    const std::jthread control([&] {
        for (std::size_t round = 0; round < watch.steps.size(); ++round) {
            const ControlStep& step = watch.steps[round];
            if (step.everything) ChangeEverything(rig.model, static_cast<int>(round));
            rig.model.settings.general.operate = step.operate.value_or(rig.model.settings.general.operate);
            rig.chain->UpdateSettings(step.change);
            for (const std::size_t until = played + step.chunks; played < until; std::this_thread::yield()) {
                rig.chain->GetVU();
                rig.chain->GetLatency();
            }
        }
        done = true;
    });

    bool inRange = true;
    std::array<bool, static_cast<std::size_t>(ChangeStage::Returning) + 1> stagesSeen{};
    const long beforeAudio = HeapCallsOfThisThread();
    const long locksBefore = LockWaitsOfThisThread();
    for (; !done; played = chunks) {
        play();
        inRange &= (Samples(std::span(output)).abs() < 1).all();
        stagesSeen[static_cast<std::size_t>(rig.chain->WhereTheChangeStands())] = true;
    }
    SetLogSeverity(Severity::Info);
    EXPECT_EQ(HeapCallsOfThisThread() - beforeAudio, 0);
    EXPECT_EQ(LockWaitsOfThisThread() - locksBefore, 0) << "it only ever tries a lock";
    EXPECT_TRUE(inRange);
    // A change waits for what plug-ins before the output return only where there are some, and stands held only
    // where the bypass switch holds back one queued behind it, which no step here asks for.
    const bool returns = std::ranges::find(watch.plugins, InsertPoint::BeforeOutput) != watch.plugins.end();
    for (std::size_t stage = 0; watch.wholeChanges && stage < stagesSeen.size(); ++stage) {
        if (stage == static_cast<std::size_t>(ChangeStage::Returning) && !returns) continue;
        if (stage == static_cast<std::size_t>(ChangeStage::Held)) continue;
        EXPECT_TRUE(stagesSeen[stage]) << "a change ran through stage " << stage;
    }
    const auto lines = log.Lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const CLogCapture::Line& line) {
        return line.text.find("Lookahead size change") != std::string::npos;
    })) << "the look-ahead's length changed, and the control thread said so";
    for (const CLogCapture::Line& line : lines) {
        EXPECT_NE(line.thread, std::this_thread::get_id()) << "from the audio thread: " << line.text;
    }
}

// At the most verbose severity, where the control thread notes each new look-ahead length, the audio thread writes
// nothing. The first seconds take roads of their own: until 3 s a new AGC reads the programme from its first frame,
// and until the history of 12 s has filled it reads all there is. Later loads come once it has wrapped.
class AudioThreadWatch : public testing::TestWithParam<Watch> {};

TEST_P(AudioThreadWatch, LeavesTheHeapAndTheLogAloneWhileSettingsChangeAndFade) {
    WatchAudioThread(GetParam());
}

INSTANTIATE_TEST_SUITE_P(AudioThread, AudioThreadWatch,
                         testing::Values(Watch{"as the host comes up", 0, {}, EveryTenChunks(), false},
                                         Watch{"as the host comes up, with a plug-in before the clipper",
                                               0,
                                               {InsertPoint::BeforeClip},
                                               EveryTenChunks(),
                                               false},
                                         Watch{"on air", 12.5, {}, LoadsOnAir()},
                                         Watch{"on air, with plug-ins inside the path",
                                               12.5,
                                               {InsertPoint::BeforeClip, InsertPoint::BeforeOutput},
                                               LoadsOnAir()},
                                         // Kept short: the first loads come while a new AGC still reads the
                                         // programme from its first frame, the last one after.
                                         Watch{"on air, with plug-ins inside the path that say nothing of their delay",
                                               1,
                                               {InsertPoint::BeforeClip, InsertPoint::BeforeOutput},
                                               LoadsOnAir(),
                                               true,
                                               false}),
                         [](const testing::TestParamInfo<Watch>& info) {
                             std::string name = info.param.name;
                             for (char& letter : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(letter))) letter = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace vantik::dsp
