#include "dsp/stages/band_process.h"

#include <gtest/gtest.h>

#include "dsp/filters/switch_fade.h"
#include "dsp/signals.h"

namespace vantik::dsp {
namespace {

/// With a threshold of -40 dB, a ratio of 50 % and no gain around the compressor.
class BandProcess : public testing::Test {
protected:
    BandProcess() {
        preset_.drive_on = false;
        preset_.base_thres = Each(-40);
        preset_.ratio = Each(50);
        preset_.postgain = Each(0);
        preset_.release = Each(100);
    }

    Signal<kBandLanes> Run(const Signal<kBandLanes>& input) {
        const auto settings = CBandProcess::Prepare(preset_, {setup_, timing_});
        const auto output = InBlocks(
            input, timing_, [&](BandBlock block) { stage_.Process(block, deviations_, voice_, settings, meters_); });
        CBandProcess::Report(meters_, preset_, vu_);
        return output;
    }

    /// The gain in dB after some more time at a level; the run itself lasts to the end of the period.
    double GainAfter(double seconds, double levelDb) {
        return DbAt(Run(Square<kBandLanes>(FromDb(levelDb), seconds)), seconds - 1e-5) - levelDb;
    }

    SetupPreset setup_;
    BandProcessPreset preset_;
    BlockTiming timing_;
    BandLanes deviations_ = BandLanes::Zero();
    bool voice_ = false;
    CBandProcess stage_;
    CBandProcess::Meters meters_;
    BandProcessVu vu_;
};

TEST_F(BandProcess, EachBandFollowsItsOwnStaticCurve) {
    preset_.drive_on = true;
    preset_.drive = {0, 0, 10, 0, 0, -30};
    preset_.ratio = {50, 100, 50, 50, 50, 50};
    preset_.threshold = {0, 0, 0, 6, 0, 0};
    preset_.mix = Each(2);
    preset_.postgain = Each(10);
    deviations_ = PerBand(PerProcessBand{0, 0, 0, 0, 40, 0});  // of which fidelity takes 10 %
    const PerProcessBand gainDb{-10, -20, -15, -7, -8, 0};

    const auto output = Run(Square<kBandLanes>(FromDb(-20), 0.4));
    for (int band = 0; band < 6; ++band) {
        EXPECT_NEAR(DbAt(output, 0.39, 2 * band + 1), -20 + preset_.drive[band] + gainDb[band] + 12, 0.01) << band;
        EXPECT_NEAR(vu_.gain.pk[band], gainDb[band], 0.01) << band;
        EXPECT_NEAR(vu_.in.pk[band], -20 + preset_.drive[band], 0.01) << band;
    }
}

TEST_F(BandProcess, PowerModeReadsASineLowerThanPeakModeDoes) {
    Run(Sine<kBandLanes>(100, 0.1, 0.4));
    EXPECT_NEAR(vu_.gain.pk[0], -(20 + Db(2 / std::numbers::pi)) / 2, 0.02);
    preset_.peak_mode = true;
    Run(Sine<kBandLanes>(100, 0.1, 0.4));
    EXPECT_NEAR(vu_.gain.pk[0], -10, 0.02);
}

TEST_F(BandProcess, MatrixedChannelsAreLinkedInTheFirstAndTheLastModeOnly) {
    using enum PresetMode;
    for (const auto& [mode, linked] : {std::pair{Vexmor, true}, {Tz1, false}, {Tz2, false}, {Tz3, true}}) {
        setup_.preset_mode = mode;
        const auto output = Run(Square<kBandLanes>(PerChannel<kBandLanes>(0.1f, 0.001f), 0.24));
        EXPECT_NEAR(DbAt(output, 0.23, 1), linked ? -70 : -60, 0.01) << static_cast<int>(mode);
    }
}

TEST_F(BandProcess, GainMovesAtItsRatesAndAtTheThicknessDuringTheSustain) {
    preset_.sustain = Each(100);
    preset_.releasesustain = Each(20);
    GainAfter(0.16, -50);
    EXPECT_NEAR(GainAfter(0.02, 0), -361 * 0.02, 0.1);
    EXPECT_NEAR(GainAfter(0.15, -50), -20 + 100 * 0.15, 0.05);  // this mode has no sustain

    setup_.preset_mode = PresetMode::Tz1;
    GainAfter(0.08, -50);
    GainAfter(0.08, 0);
    const double sustainLeft = 0.1 - (0.08 - 20.0 / 361);
    EXPECT_NEAR(GainAfter(0.15, -50), -20 + 20 * sustainLeft + 100 * (0.15 - sustainLeft), 0.05);
}

TEST_F(BandProcess, GainStopsAtTheEdgeOfTheDeadBand) {
    preset_.vantik = Each(3);
    EXPECT_NEAR(GainAfter(0.16, -14), -10, 0.01);  // the target is -13 dB
    EXPECT_NEAR(GainAfter(0.16, -25), -10, 0.01);  // -7.5 dB
    EXPECT_NEAR(GainAfter(0.16, -30), -8, 0.01);   // -5 dB
}

TEST_F(BandProcess, UnderTheGateTheGainReturnsToItsAverageOrStays) {
    preset_.gate = Each(-26);
    preset_.avg_speed_gain = Each(300);  // the average stays near its start, -7 dB
    preset_.release = Each(10);
    EXPECT_NEAR(GainAfter(0.16, -20), -10, 0.01);
    EXPECT_FALSE(vu_.gated[5]);
    EXPECT_NEAR(GainAfter(0.8, -80), -7, 0.02);
    EXPECT_TRUE(vu_.gated[5]);

    preset_.gate_to_avg = false;
    GainAfter(0.16, -20);
    EXPECT_NEAR(GainAfter(0.8, -80), -10 + 10 * 0.015, 0.02);  // the gate closes after 15 ms

    preset_.gate_on = false;
    EXPECT_NEAR(GainAfter(1.2, -80), 0, 0.01);
    EXPECT_FALSE(vu_.gated[5]);
}

TEST_F(BandProcess, VoiceGlidesTheThresholdTheMixAndTheAttackAtEveryBlockLength) {
    setup_.smoothband_on = preset_.voiceattack_on = true;
    setup_.changespeed = 1.6f;
    preset_.voicethres = Each(-4);
    preset_.voicemix = Each(6);
    preset_.attack = Each(100);
    preset_.voiceattack = Each(110);
    for (const int frames : kBlockLengths) {
        SCOPED_TRACE(frames);
        timing_ = {frames};
        stage_ = {};
        voice_ = true;
        EXPECT_NEAR(GainAfter(0.8, -20), -10 + (-2 + 6) / 2.0, 0.02);
        EXPECT_NEAR(GainAfter(0.88, -60), 6, 0.02);
        EXPECT_NEAR(GainAfter(0.16, 0), 6 - 110 * 0.16, 0.06);

        voice_ = false;
        EXPECT_NEAR(GainAfter(1.68, -60), 0, 0.02);
        EXPECT_NEAR(GainAfter(0.16, 0), -100 * 0.16, 0.06);
    }
}

// A new law takes the gain from the level the bands were at. At a ratio of 20 % a gain that stands 1 dB too low says
// a level 5 dB too loud, and the new law, at 50 %, makes that 2.5 dB. A gain still rising is carried from where it
// last stood on the old law and released at the new rate since, as the new law alone would have done.
TEST_F(BandProcess, CarriedGainsComeFromTheLevelReadNotFromAGainStillReleasing) {
    struct Case {
        const char* name;
        double loudSeconds;  // at 0 dB, 40 dB over the threshold, where the old law gives -8 dB and the new -20 dB
        double seconds;      // then at `levelDb`
        double levelDb;      // -20 dB, where the old law gives -4 dB and the new -10 dB, or a pause
        float releaseDb;     // per second
        double gainDb;       // at `levelDb` in the new law, just after the load
    };
    const Case cases[] = {
        // From the start gain of -7 dB up to -6 dB, read back at 30 dB over.
        {"still releasing from the start on a steady level", 0, 0.5, -20, 2, -10},
        // From -8 dB up to -7 dB, read back at 35 dB over; the new law fell to -20 dB and has risen onto -10 dB since.
        {"releasing from a louder passage just now", 0.3, 0.5, -20, 2, -10},
        // From -8 dB up to -5.9 dB: a gain that says 30 dB over, 4 s after the bands last read it.
        {"releasing from a louder passage long gone", 0.3, 4.2, -20, 0.5, -10},
        // From -8 dB up to -7.7 dB in 0.16 s of a pause, read back at 38.4 dB over: -19.2 dB in the new law, which
        // has risen from -20 dB at its own 100 dB/s meanwhile, and 0.2 dB more in the 2 ms after the load.
        {"in a pause after a louder passage", 0.3, 0.16, -60, 2, -3.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stage_ = {};
        preset_.ratio = Each(20);
        preset_.release = Each(c.releaseDb);
        const auto from = CBandProcess::Prepare(preset_, {setup_, timing_});
        if (c.loudSeconds > 0) GainAfter(c.loudSeconds, 0);
        GainAfter(c.seconds, c.levelDb);

        preset_.ratio = Each(50);
        preset_.release = Each(100);
        stage_.CarryGains(from, CBandProcess::Prepare(preset_, {setup_, timing_}), BandLanes::Ones());
        EXPECT_NEAR(GainAfter(0.002, c.levelDb), c.gainDb, 0.5);
    }
}

// A gain the dead band holds under the law at the level now read, carried by a step of level into the band too small
// to hear, stays where it stands, and by a larger step moves by about what the law makes of it: set on the law at
// that level, it jumped to the edge of the dead band.
TEST_F(BandProcess, AGainHeldInItsDeadBandMovesByTheStepCarried) {
    preset_.vantik = Each(3);
    for (const float stepDb : {0.0004f, 1.0f}) {
        SCOPED_TRACE(stepDb);
        stage_ = {};
        GainAfter(0.16, -14);
        const double held = GainAfter(4, -25);
        ASSERT_NEAR(held, -10, 0.01);
        const auto settings = CBandProcess::Prepare(preset_, {setup_, timing_});
        stage_.CarryGains(settings, settings, BandLanes::Constant(FromDb(stepDb)));
        EXPECT_NEAR(GainAfter(0.002, -25), held - stepDb / 2, 0.05);
    }
}

// Carried for a quieter input, a band takes the half waves its detector still holds as read at the new level: a bass
// band read them from the louder sound, and its attack pressed the gain carried for the new level back onto the old.
TEST_F(BandProcess, CarriedForAQuieterInputTheDetectorHoldsNothingLouder) {
    preset_.release = Each(10);
    const auto settings = CBandProcess::Prepare(preset_, {setup_, timing_});
    const auto gainOver = [](const Signal<kBandLanes>& output, double amplitude, double from) {
        return Db(PeakFrom(output, from) / amplitude);
    };
    const double before = gainOver(Run(Sine<kBandLanes>(50, 1, 1)), 1, 0.9);
    stage_.CarryGainsLeft(settings, BandLanes::Constant(FromDb(-6)), BandLanes::Ones());
    // At a ratio of 50 %, 6 dB less in is worth 3 dB more gain.
    EXPECT_NEAR(gainOver(Run(Sine<kBandLanes>(50, 0.5, 0.06)), 0.5, 0.04), before + 3, 0.3);
}

// A short loud stretch, a long quieter one and a pause under the gate, where the gain rests on its average; the dead
// band holds the gain and its average under the old law. Carried to a law that presses harder, the gain stands in the
// pause where the new law alone would have it. Read back from the old average, which says a level louder than any
// read, and held to the loudest, the average took the new law's depth at the loud stretch (-18 dB against -9), and in
// the pause the gain fell to it.
TEST_F(BandProcess, ACarriedAverageStandsOnTheNewLawAtTheUsualLevel) {
    preset_.vantik = Each(3);
    const auto played = [&](float ratio, bool carried) {
        stage_ = {};
        preset_.ratio = Each(ratio);
        const auto from = CBandProcess::Prepare(preset_, {setup_, timing_});
        GainAfter(0.05, -20);
        GainAfter(1.5, -30);
        GainAfter(0.1, -90);
        preset_.ratio = Each(90);
        if (carried) stage_.CarryGains(from, CBandProcess::Prepare(preset_, {setup_, timing_}), BandLanes::Ones());
        GainAfter(0.5, -90);
        return vu_.gain.pk[0];
    };
    EXPECT_NEAR(played(20, true), played(90, false), 1);
}

// The voice mix moves towards its aim a step a block, and the gain moves to each step at 200 dB/s, faster than the
// glide, so that at the largest block it never jumps from one frame to the next (a jump each block is heard as a
// buzz).
TEST_F(BandProcess, TheVoiceMixMovesFrameByFrame) {
    timing_ = {static_cast<int>(kMaxBlockFrames)};
    setup_.smoothband_on = true;
    setup_.changespeed = 0.1f;
    preset_.voicemix = Each(10);
    preset_.base_thres = Each(0);  // the square stays under the threshold: the gain is the voice mix alone
    voice_ = true;
    const auto output = Run(Square<kBandLanes>(FromDb(-20), 0.2));
    double largestStepDb = 0;
    for (std::size_t frame = 1; frame < output.size(); ++frame) {
        largestStepDb = std::max(largestStepDb, std::abs(Db(std::abs(output[frame][0] / output[frame - 1][0]))));
    }
    EXPECT_NEAR(DbAt(output, 0.19) + 20, 10, 0.1);
    EXPECT_LT(largestStepDb, 0.01);
}

// The second band holds a loud square and the first a quiet one. Then the crossovers move so that the first band holds
// the frequencies of both, and the loud square now comes in there: its gain takes on the one that held the square, and
// moves there frame by frame over the longest block, not in one step at the start of a block. The attack is too slow
// to get there by itself.
TEST_F(BandProcess, AsTheCrossoversMoveABandsGainMovesFrameByFrameToTheFrequenciesItNowHolds) {
    preset_.attack = Each(1);  // dB/s
    for (const int frames : {32, 128, static_cast<int>(kMaxBlockFrames)}) {
        SCOPED_TRACE(frames);
        stage_ = {};
        timing_ = {frames};
        BandLanes before = BandLanes::Constant(FromDb(-20));
        before.head<2>().setConstant(FromDb(-60));
        Run(Square<kBandLanes>(before, 1));
        const Signal<kBandLanes> last = Run(Square<kBandLanes>(before, timing_.Seconds()));
        const double heldDb = DbAt(last, 0, 2) + 20;
        double gainDb = DbAt(last, timing_.Seconds() - 1e-5, 0) + 60;
        ASSERT_LT(heldDb, gainDb - 5);

        CBandProcess::BandShares shares{};
        for (std::size_t band = 1; band < kProcessBands; ++band) shares[band][band] = 1;
        shares[0] = {1, 1, 0, 0, 0, 0};
        stage_.FollowCrossovers(shares);
        const BandLanes after = BandLanes::Constant(FromDb(-20));
        const Signal<kBandLanes> input = Square<kBandLanes>(after, 0.02);
        const Signal<kBandLanes> output = Run(input);
        // It gets there by steps small enough to be unheard under a tone, whatever the block: spread over a short
        // block of 32 frames, it moved 0.25 dB in one, and stepped at the block's edge several dB.
        double largestStepDb = 0;
        for (std::size_t frame = 0; frame < output.size(); ++frame) {
            const double nowDb = Db(std::abs(output[frame][0] / input[frame][0]));
            largestStepDb = std::max(largestStepDb, std::abs(nowDb - gainDb));
            gainDb = nowDb;
        }
        EXPECT_NEAR(gainDb, heldDb, 0.5);
        EXPECT_LT(largestStepDb, 0.1);
    }
}

TEST_F(BandProcess, UnderTheGateTheMovedCrossoversTakeTheGainWhereTheirBandsStandAndNoFurther) {
    // The lowest band, quiet, takes in the next one's frequencies in a pause that holds both under the gate: it comes
    // to the gain of the band it took in and rests there, however fast its own attack.
    preset_.gate = Each(-26);
    preset_.gate_to_avg = false;
    preset_.release = Each(10);
    for (const float attack : {5.0f, 50.0f, 200.0f}) {
        SCOPED_TRACE(attack);
        preset_.attack = Each(attack);
        stage_ = {};
        BandLanes before = BandLanes::Constant(FromDb(-20));
        before.head<2>().setConstant(FromDb(-60));
        Run(Square<kBandLanes>(before, 1));
        const BandLanes quiet = BandLanes::Constant(FromDb(-80));
        Run(Square<kBandLanes>(quiet, 0.1));
        CBandProcess::BandShares shares{};
        for (std::size_t band = 1; band < kProcessBands; ++band) shares[band][band] = 1;
        shares[0] = {1, 1, 0, 0, 0, 0};
        stage_.FollowCrossovers(shares);
        const Signal<kBandLanes> output = Run(Square<kBandLanes>(quiet, 0.5));
        EXPECT_NEAR(DbAt(output, 0.5 - 1e-5, 0), DbAt(output, 0.5 - 1e-5, 2), 0.05);
    }
}

TEST_F(BandProcess, SwitchedOffItPassesTheSignalAndShowsEveryBandGated) {
    GainAfter(0.16, 0);
    preset_.on = false;
    const auto noise = Noise<kBandLanes>(1, 0.08);
    EXPECT_EQ(LargestDifference(Run(noise), noise, 0, CSwitchFade<kBandLanes>::kRampFrames + kMaxBlockFrames), 0);
    EXPECT_TRUE(vu_.gated[0]);
    EXPECT_EQ(vu_.gain.hold[0], 0);
}

// Switched off where its bands are split, it goes on following them unheard: back on after a long rest, it comes in
// where it would stand had it run all along, not where a pause at the moment of the switch sends gains that stood
// still since the rest began. Its slow attack would take a quarter of a second to undo such a gain.
TEST_F(BandProcess, BackFromALongRestWhereItWouldStandHadItRunAllAlong) {
    preset_.attack = Each(20);
    preset_.release = Each(10);
    const Signal<kBandLanes> loud = Square<kBandLanes>(1, 0.3);
    const Signal<kBandLanes> rest = Square<kBandLanes>(FromDb(-30), 2);
    const Signal<kBandLanes> pause = Square<kBandLanes>(FromDb(-60), 0.02);
    const Signal<kBandLanes> word = Square<kBandLanes>(FromDb(-30), 0.3);
    const Signal<kBandLanes> programme = Join(Join(Join(loud, rest), pause), word);
    const std::size_t switchedOff = loud.size();
    const std::size_t backOn = loud.size() + rest.size();
    const auto run = [&](bool switched) {
        CBandProcess stage;
        CBandProcess::Settings on = CBandProcess::Prepare(preset_, {setup_, timing_});
        on.listening = true;
        CBandProcess::Settings off = on;
        off.on = !switched;
        std::size_t frame = 0;
        return InBlocks(programme, timing_, [&](BandBlock block) {
            const bool resting = frame >= switchedOff && frame < backOn;
            stage.Process(block, deviations_, voice_, resting ? off : on, meters_);
            frame += block.size();
        });
    };
    const Signal<kBandLanes> switched = run(true);
    const Signal<kBandLanes> allAlong = run(false);
    const std::size_t wordStarts = backOn + pause.size();
    for (const std::size_t after : {wordStarts, wordStarts + word.size() / 4, wordStarts + word.size() / 2}) {
        EXPECT_NEAR(Db(std::abs(switched[after][0])), Db(std::abs(allAlong[after][0])), 0.1)
            << after - wordStarts << " frames into the word";
    }
}

}  // namespace
}  // namespace vantik::dsp
