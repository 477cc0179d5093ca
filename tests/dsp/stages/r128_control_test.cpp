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

}  // namespace
}  // namespace vantik::dsp
