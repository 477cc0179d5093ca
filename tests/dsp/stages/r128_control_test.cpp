#include "dsp/stages/r128_control.h"

#include <gtest/gtest.h>

#include "dsp/stages/stage_rig.h"

namespace vantik::dsp {
namespace {

/// With the loop open, the gain keeps moving at the speed that the loudness calls for.
TEST(LoudnessControl, PicksItsSpeedByTheTargetInForce) {
    struct Case {
        const char* name;
        bool presetOn;
        float stationTarget;  // 0 for none
        float loudness;
        bool standby;
        bool processing;
        double dbPerSecond;
    };
    const Case cases[] = {
        {"above the preset's target", true, 0, -10, false, true, -2},
        {"within its margin", true, 0, -14.4f, false, true, 0},
        {"below it", true, 0, -20, false, true, 1},
        {"below it in a pause", true, 0, -20, true, true, 0},
        {"in full bypass", true, 0, -10, false, false, 0},
        {"above the station's alone", false, -16, -15, false, true, -0.7},
        {"below the station's, which is the lower", true, -16, -20, false, true, 0.4},
        {"between the two", true, -12, -13, false, true, -2},
        {"above both", true, -12, -10, false, true, -0.7},
    };
    std::size_t index = 0;
    for (const Case& c : cases) {
        const StageContext context = WithBlocksOf(kBlockLengths[index++ % kBlockLengths.size()]);
        const R128Preset preset{.on = c.presetOn, .target = -14, .attack = 2, .release = 1};
        const R128Settings station{.on = c.stationTarget != 0, .target = c.stationTarget};
        StageRig<CR128Control> rig{context, CR128Control::Prepare(preset, station, context)};
        rig.Run(Sine(997, FromDb(c.loudness), 3.2), c.standby, c.processing);

        rig.meters.gainDb = -5;
        rig.Run(Sine(997, FromDb(c.loudness), 0.8), c.standby, c.processing);
        EXPECT_NEAR(rig.meters.gainDb, -5 + 0.8 * c.dbPerSecond, 1e-4) << c.name;
    }
}

// Switched off within the first seconds of an instance, before its short-term window has filled, it moves the gain
// unheard as one that had first heard seconds of silence: the steps before its first count for nothing. A loud start
// sets it falling; the programme then drops, and it is off from 1 s to 2.9 s.
TEST(LoudnessControl, MovesUnheardInItsFirstSecondsAsAfterSilence) {
    const StageContext context = WithBlocksOf(256);
    for (const float target : {-9.f, -8.5f}) {
        const R128Preset on{.on = true, .target = target, .attack = 10, .release = 10};
        R128Preset off = on;
        off.on = false;
        const auto standing = [&](double silentSeconds) {
            StageRig<CR128Control> rig{context, CR128Control::Prepare(on, {}, context)};
            // Whole steps of the meter, so that both meet the programme on the same step.
            rig.Run(Signal<2>(FrameAt(silentSeconds), Lanes<2>::Zero()), true, true);
            rig.Run(Sine(997, 1, 0.4), false, true);
            rig.Run(Sine(997, FromDb(-14), 0.6), false, true);
            rig.settings = CR128Control::Prepare(off, {}, context);
            rig.Run(Sine(997, FromDb(-14), 1.9), false, true);
            // Back on, it is heard where it stands.
            rig.settings = CR128Control::Prepare(on, {}, context);
            rig.Run(Sine(997, FromDb(-14), 0.01), false, true);
            return rig.meters.gainDb;
        };
        EXPECT_NEAR(standing(0), standing(5), 0.01) << "target " << target;
    }
}

// Off, with the programme where it cannot tell whether the cut kept is needed, it holds the cut through edits and
// through a new sound for the sake of other stages, but a new sound that finds it off, or that switches it on, with
// other targets lets go of it: a preset switched on after hours without it starts from where its own moves stand,
// not from a cut kept for other targets.
TEST(LoudnessControl, LetsGoOfTheCutKeptAtANewSoundWithOtherTargets) {
    struct Case {
        const char* name;
        std::uint32_t soundOff, soundOn;  // the chain's count of new sounds while off, and as it is switched on
        float targetOff, targetOn;        // LUFS
        double gainDb;
    };
    // The tone reads some -14 LUFS: at a target of -12 the cut kept rises at the control's release, and from 0 dB
    // stays there.
    const Case cases[] = {
        {"edited off and on", 0, 0, -14, -14, -8},
        {"a new sound while off, for other stages", 1, 1, -14, -14, -8},
        {"a new sound that switches it on, with its targets as they were", 0, 1, -14, -14, -8},
        {"a new sound while off, with another target", 1, 1, -12, -12, 0},
        {"a new sound that switches it on, with another target", 0, 1, -14, -12, 0},
    };
    const StageContext context = WithBlocksOf(256);
    for (const Case& c : cases) {
        const R128Preset on{.on = true, .target = -14};
        StageRig<CR128Control> rig{context, CR128Control::Prepare(on, {}, context)};
        const auto tone = [](double seconds) { return Sine(997, FromDb(-14), seconds); };
        rig.Run(tone(3), false, false);
        rig.meters.gainDb = -8;
        rig.Run(tone(0.1), false, false);
        rig.settings = CR128Control::Prepare({.on = false, .target = c.targetOff}, {}, context, c.soundOff);
        rig.Run(tone(5), false, true);
        rig.settings = CR128Control::Prepare({.on = true, .target = c.targetOn}, {}, context, c.soundOn);
        rig.Run(tone(0.01), false, true);
        EXPECT_NEAR(rig.meters.gainDb, c.gainDb, 1e-9) << c.name;
    }
}

}  // namespace
}  // namespace vantik::dsp
