#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "dsp/frame/chain_rig.h"

// How a run of straight steps reaches the sound. Rigs hear the same programme and take the same steps at the same
// times, each one step more than the last. Where a step is followed at once, the rig that took it parts from the one
// that did not within a few blocks; where it comes in through the crossfade, the new sound settles unheard for some
// 0.1 s and the two stay the same until then.
namespace vantik::dsp {
namespace {

/// How long a new sound settles unheard before the crossfade, in host frames.
constexpr std::size_t kNewSoundSettleFrames = kHostRateHz / 10;

struct Drag {
    std::function<void(PresetRecord&)> step;
    int steps;
    std::size_t apartFrames;  ///< host frames between steps
};

/// For each step of the drag, the host frames from the block it is sent in until the rig that took it sounds other
/// than one that stopped a step before; the rest of the run if it never does.
std::vector<std::size_t> FramesUntilEachStepIsHeard(const Drag& drag, const std::function<void(PresetRecord&)>& setUp) {
    const auto start = Programme(0.2);
    const auto next = Programme(0.2 + (drag.steps + 1) * static_cast<double>(drag.apartFrames) / kHostRateHz);
    std::vector<Signal<2>> heard;
    std::vector<std::size_t> sentAt;
    for (int taken = 0; taken <= drag.steps; ++taken) {
        ChainRig rig;
        setUp(rig.model.preset);
        rig.Run(start);
        std::size_t at = 0;
        int steps = 0;
        heard.push_back(InBlocks(next, rig.chunk, [&](StereoBlock frames) {
            if (steps < taken && at >= steps * drag.apartFrames) {
                drag.step(rig.model.preset);
                rig.chain->UpdateSettings();
                if (++steps == taken) sentAt.push_back(at);
            }
            at += frames.size();
            rig.Process(frames);
        }));
    }
    std::vector<std::size_t> untilHeard;
    for (int step = 1; step <= drag.steps; ++step) {
        const Signal<2>& with = heard[step];
        const Signal<2>& without = heard[step - 1];
        std::size_t same = sentAt[step - 1];
        while (same < with.size() && (with[same] == without[same]).all()) ++same;
        untilHeard.push_back(same - sentAt[step - 1]);
    }
    return untilHeard;
}

const auto kAgcAt400 = [](PresetRecord& preset) { preset.agc.freq = 400; };
auto AgcFreqTimes(float factor) {
    return [factor](PresetRecord& preset) { preset.agc.freq *= factor; };
}

// A crossover swapped at once and dragged at a hand's speed, 1 % a step (a third of what one step may move) and
// 30 to 60 steps a second or fewer, moves less in the time the stage settles than one step may: every step is heard
// within a block or two of it, however long the drag.
TEST(SmoothChange, FollowsEveryStepOfASlowDragOfAValueTakenAtOnce) {
    for (const std::size_t apart : {kHostRateHz * 16 / 1000, kHostRateHz * 33 / 1000, kHostRateHz * 50 / 1000}) {
        const auto untilHeard = FramesUntilEachStepIsHeard({AgcFreqTimes(1.01f), 8, apart}, kAgcAt400);
        for (std::size_t step = 0; step < untilHeard.size(); ++step) {
            EXPECT_LT(untilHeard[step], kNewSoundSettleFrames / 4) << apart << " frames apart, step " << step + 1;
        }
    }
}

// The same crossover dragged faster than it settles, each step 0.9 of its bound, adds up: the first step is heard at
// once, and the second, past the bound, comes in through the crossfade, as the move made in one command would.
TEST(SmoothChange, JudgesAFastRunOfStepsTakenAtOnceAsTheMoveItMakes) {
    const float step = std::pow(1.03f, 0.9f);
    for (const std::size_t apart : {std::size_t{64}, std::size_t{kHostRateHz / 100}}) {
        const auto untilHeard = FramesUntilEachStepIsHeard({AgcFreqTimes(step), 3, apart}, kAgcAt400);
        EXPECT_LT(untilHeard[0], kNewSoundSettleFrames / 4) << apart;
        EXPECT_GT(untilHeard[1], kNewSoundSettleFrames) << apart;
    }
}

// A drive glides from where it stands, so a run of its steps one block apart is no worse than one, and is followed
// at once: no fade is added to a drag of it. The second step is heard once the first one's glide is over, some 15 ms.
TEST(SmoothChange, FollowsAFastRunOfStepsThatGlide) {
    const auto drive = [](PresetRecord& preset) {
        for (float& band : preset.agc.drive) band += 3;
    };
    const auto untilHeard = FramesUntilEachStepIsHeard({drive, 4, 64}, [](PresetRecord&) {});
    EXPECT_LT(untilHeard[1], kNewSoundSettleFrames / 2);
}

}  // namespace
}  // namespace vantik::dsp
