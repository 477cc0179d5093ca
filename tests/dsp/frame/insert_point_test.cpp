/*
 * Checks, at five points of the signal path, the level a plug-in hears, what its result does to
 * the sound and what it adds to the reported latency. The parameterised tests send a 1 kHz tone at
 * -30 dB through known gains, so each expected level is a sum of decibels. Latency grows by 80 for
 * a plug-in that reads and writes, by 40 for one that only writes, and not at all for one that
 * only listens.
 */
#include <gtest/gtest.h>

#include "dsp/frame/chain_rig.h"

namespace vantik::dsp {
namespace {

/// A chain that changes only the level: by 6 dB at the input and by -12 dB at the output.
struct InsertRig : ChainRig {
    InsertRig() {
        MakeTransparent();
        model.settings.gain = {.in = 6, .out = -12};
    }

    double OutputDb() { return Db(HostAmplitudeAt(Run(HostSine(1000, FromDb(-30), 0.5)), 1000)); }
};

struct Place {
    InsertPoint point;
    // -30 + 6 = -24 after the input gain, 20 dB less before the clipper, and -24 - 12 = -36 at
    // both output points.
    double seenDb;
    bool heardInBypass;
};

class EveryInsertPoint : public testing::TestWithParam<Place> {};

INSTANTIATE_TEST_SUITE_P(InsertPoints, EveryInsertPoint,
                         testing::Values(Place{InsertPoint::BeforeInput, -30, true},
                                         Place{InsertPoint::Input, -24, true},
                                         Place{InsertPoint::BeforeClip, -24 - 20, false},
                                         Place{InsertPoint::BeforeOutput, -36, false},
                                         Place{InsertPoint::Output, -36, true}));

TEST_P(EveryInsertPoint, LetsAPluginListenWithoutATrace) {
    InsertRig plain;
    InsertRig rig;
    Signal<2> heard;
    const auto listen = [&](StereoBlock chunk) {
        heard.insert(heard.end(), chunk.begin(), chunk.end());
        // Wiping the chunk shows that a listener's changes are dropped: if they reached the path,
        // the two runs would differ.
        Samples(chunk).setZero();
    };
    rig.plugins.Add(GetParam().point, {.writes = false, .run = listen});

    const auto tone = HostSine(1000, FromDb(-30), 0.3);
    EXPECT_EQ(LargestDifference(rig.Run(tone), plain.Run(tone)), 0);
    // `heard` is filled by the run above, so this check has to follow it.
    EXPECT_NEAR(Db(HostAmplitudeAt(heard, 1000)), GetParam().seenDb, 0.01);
    EXPECT_EQ(rig.chain->GetLatency(), plain.chain->GetLatency());
}

TEST_P(EveryInsertPoint, TakesWhatAPluginReturnsAndCountsItsConversions) {
    InsertRig rig;
    rig.chain->UpdateSettings();
    const int latency = rig.chain->GetLatency();
    rig.plugins.Add(GetParam().point, {.run = [](StereoBlock chunk) { Samples(chunk) *= FromDb(-3); }});
    EXPECT_NEAR(rig.OutputDb(), -36 - 3, 0.01);
    EXPECT_EQ(rig.chain->GetLatency(), latency + 80);

    // The unprocessed signal is held back to meet the processed one, plug-ins inside the path and all.
    rig.model.settings.general.operate = false;
    // Bypass keeps the input gain but not the output gain: -30 + 6 = -24, or -27 where the plug-in
    // still counts.
    EXPECT_NEAR(rig.OutputDb(), GetParam().heardInBypass ? -24 - 3 : -24, 0.01);
    EXPECT_EQ(rig.chain->GetLatency(), latency + 80);
}

TEST(InsertPoints, GiveASourceSilenceToWriteOn) {
    InsertRig rig;
    rig.model.settings.general.operate = false;
    rig.chain->UpdateSettings();
    const int latency = rig.chain->GetLatency();
    rig.plugins.Add(InsertPoint::Output, {.reads = false, .run = [](StereoBlock chunk) { Samples(chunk) += 0.25f; }});
    // Programme left in the chunk would add to the 0.25 and move the last sample off it.
    EXPECT_NEAR(rig.Run(Programme(0.1)).back()[0], 0.25, 1e-5);
    EXPECT_EQ(rig.chain->GetLatency(), latency + 40);
}

}  // namespace
}  // namespace vantik::dsp
