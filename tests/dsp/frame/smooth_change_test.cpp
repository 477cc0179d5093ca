#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#include "dsp/frame/chain_rig.h"

// How a run of straight steps reaches the sound. Two rigs hear the same programme and take the same first step; one
// of them then takes more. Where a later step is followed at once, the two part within a few blocks of it; where it
// comes in through the crossfade, the new sound settles unheard for some 0.1 s and the two stay the same until then.
namespace vantik::dsp {
namespace {

constexpr std::size_t kSettleFrames = kHostRateHz / 10;

struct Drag {
    std::function<void(PresetRecord&)> step;
    int steps;
    std::size_t apartFrames;  ///< host frames between steps
};

/// Host frames after the second step until the rig dragged on sounds other than the one that took the first step
/// alone; the whole run if it never does.
std::size_t SameAfterTheSecondStep(const Drag& drag, const std::function<void(PresetRecord&)>& setUp) {
    ChainRig dragged;
    ChainRig once;
    setUp(dragged.model.preset);
    setUp(once.model.preset);
    const auto programme = Programme(0.2);
    dragged.Run(programme);
    once.Run(programme);
    const auto next = Programme(0.2 + drag.steps * static_cast<double>(drag.apartFrames) / kHostRateHz);
    std::size_t at = 0;
    int steps = 0;
    const auto heard = InBlocks(next, dragged.chunk, [&](StereoBlock frames) {
        if (steps < drag.steps && at >= steps * drag.apartFrames) {
            drag.step(dragged.model.preset);
            dragged.chain->UpdateSettings();
            ++steps;
        }
        at += frames.size();
        dragged.Process(frames);
    });
    int onceSteps = 0;
    const auto alone = InBlocks(next, once.chunk, [&](StereoBlock frames) {
        if (onceSteps++ == 0) {
            drag.step(once.model.preset);
            once.chain->UpdateSettings();
        }
        once.Process(frames);
    });
    std::size_t same = drag.apartFrames;
    while (same < heard.size() && (heard[same] == alone[same]).all()) ++same;
    return same - drag.apartFrames;
}

const auto kAgcAt400 = [](PresetRecord& preset) { preset.agc.freq = 400; };
const auto kAgcFreqUp = [](PresetRecord& preset) { preset.agc.freq *= 1.0299f; };

// A crossover swapped at once, dragged in steps each within its bound but faster than it settles, adds up: once the
// run passes the bound it comes in through the crossfade, as the move made in one command would.
TEST(SmoothChange, JudgesAFastRunOfStepsTakenAtOnceAsTheMoveItMakes) {
    for (const std::size_t apart : {std::size_t{64}, std::size_t{kHostRateHz / 100}}) {
        const std::size_t same = SameAfterTheSecondStep({kAgcFreqUp, 12, apart}, kAgcAt400);
        EXPECT_GT(same, kSettleFrames) << apart;
        EXPECT_LT(same + apart, Programme(0.2 + 12.0 * apart / kHostRateHz).size()) << apart;
    }
}

// The same steps at a hand's speed, further apart than the stage takes to settle, are each followed at once.
TEST(SmoothChange, FollowsStepsTakenAtOnceThatComeSlowerThanTheStageSettles) {
    const std::size_t same = SameAfterTheSecondStep({kAgcFreqUp, 4, kHostRateHz / 20}, kAgcAt400);
    EXPECT_LT(same, kSettleFrames / 4);
}

// A drive glides from where it stands, so a run of its steps one block apart is no worse than one, and is followed
// at once: no fade is added to a drag of it. The second step is heard once the first one's glide is over, some 15 ms.
TEST(SmoothChange, FollowsAFastRunOfStepsThatGlide) {
    const auto drive = [](PresetRecord& preset) {
        for (float& band : preset.agc.drive) band += 3;
    };
    const std::size_t same = SameAfterTheSecondStep({drive, 4, 64}, [](PresetRecord&) {});
    EXPECT_LT(same, kSettleFrames / 2);
}

}  // namespace
}  // namespace vantik::dsp
