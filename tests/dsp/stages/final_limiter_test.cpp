/*
 * Drives the final limiter's look-ahead, post and clip sections with tones, squares and noise, and
 * checks levels, delays and meters against figures worked out by hand. Through the fixture, a test
 * edits the preset, and a run turns it into settings, feeds the signal to the stage in blocks and
 * reads back the meters and latency. Tests that alter prepared settings or compare two stages call
 * the stage themselves. The size log's test needs no audio and passes in its own clock times.
 */
#include "dsp/stages/final_limiter.h"
#include "dsp/stages/lookahead_size_log.h"

#include <gtest/gtest.h>

#include "dsp/signals.h"
#include "support/log_capture.h"

namespace vantik::dsp {
namespace {

class FinalLimiter : public testing::Test {
protected:
    // The settings are prepared anew from preset_ at each call, while stage_ and meters_ go on
    // from the call before. A test can thus change the preset between two runs as if in
    // mid-programme, and must clear stage_ to start afresh.
    Signal<2> Run(const Signal<2>& input, BlockTiming timing = {}) {
        const auto settings = CFinalLimiter::Prepare(preset_, {setup_, timing});
        const auto output =
            InBlocks(input, timing, [&](StereoBlock block) { stage_.Process(block, inputs_, settings, meters_); });
        CFinalLimiter::Report(meters_, preset_, vu_);
        latency_ = CFinalLimiter::GetLatency(settings);
        delay_ = latency_ - CFinalLimiter::GetIdleLatency(settings);
        return output;
    }

    void UseOnly(bool LimiterPreset::*section) {
        preset_.lookahead_on = preset_.post_on = preset_.clip_on = false;
        preset_.*section = true;
    }

    SetupPreset setup_;
    LimiterPreset preset_;
    CFinalLimiter::Inputs inputs_;
    CFinalLimiter stage_;
    CFinalLimiter::Meters meters_;
    LimiterVu vu_;
    int latency_ = 0;
    int delay_ = 0;  ///< the latency less what it counts of the sections that do not run
};

TEST_F(FinalLimiter, AQuietSignalIsOnlyDelayedByTheSectionsThatRun) {
    const auto input = Sine<2>(1000, {0.5f, -0.25f}, 0.16);
    EXPECT_EQ(LargestDifference(Run(input), input, 192 + 500), 0);
    // The clipper does not run here, yet its 80 frames count in the latency; delay_ takes them off
    // again: 772 - 80 = 692.
    EXPECT_EQ(latency_, 192 + 80 + 500);
    EXPECT_EQ(delay_, 192 + 500);
    EXPECT_EQ(vu_.gain.hold, 0);

    preset_.post_filter = LimHilbertFilter::Taps8001;
    // The filter's delay is half its length: (8001 - 1) / 2 = 4000 frames.
    EXPECT_EQ(LargestDifference(Run(input, {512}), input, 192 + 4000), 0);
    EXPECT_EQ(delay_, 192 + 4000);

    UseOnly(&LimiterPreset::clip_on);
    EXPECT_LT(LargestDifference(Run(input, {512}), input, 80, 400), 1e-4);
    // The look-ahead's 192 frames stay in the latency while it is off, but those of the post stage
    // do not.
    EXPECT_EQ(latency_, 192 + 80);
    EXPECT_EQ(delay_, 80);

    UseOnly(&LimiterPreset::lookahead_on);
    // Each unit is worth 96 frames, so 10 gives 960.
    preset_.latency = 10;
    EXPECT_EQ(LargestDifference(Run(input), input, 960), 0);
    EXPECT_EQ(latency_, 960 + 80);
    EXPECT_EQ(delay_, 960);
}

TEST_F(FinalLimiter, LookaheadLimitsEachChannelToTheThresholdPlusTheOverdrive) {
    UseOnly(&LimiterPreset::lookahead_on);
    preset_.drive = 10;
    preset_.threshold = -6;
    preset_.overdrive = 2;
    preset_.release = LimRelease::MediumFastPlus;
    preset_.rel_tab = {1, 1, 1, 20, 1};

    const auto loud = Run(Square<2>({FromDb(-6), FromDb(-30)}, 0.4));
    // Driven to 4 dB, the first channel needs 10 dB of cut to come down to the threshold. The cut
    // grows by 50 dB per second, so 5 dB is in place after 0.1 s, which leaves 1 dB with the
    // overdrive added.
    EXPECT_NEAR(DbAt(loud, 0.1, 0), -6 + 10 + 2 - 50 * 0.1, 0.02);
    EXPECT_NEAR(DbAt(loud, 0.39, 0), -4, 0.01);
    // The second channel reaches only -20 dB after the drive, below the threshold, and so keeps
    // its level while the first is cut.
    EXPECT_NEAR(DbAt(loud, 0.39, 1), -30 + 10 + 2, 0.01);
    EXPECT_NEAR(vu_.gain.pk, -10, 0.01);

    const auto quiet = Run(Square(FromDb(-30), 0.4));
    // The cut of 10 dB recovers at 20 dB per second, the fourth entry of rel_tab, once the loud
    // signal has left the look-ahead's 2 ms. Hence 0.202 s: 0.2 s of release gives back 4 dB, and
    // the level is -24 dB.
    EXPECT_NEAR(DbAt(quiet, 0.202, 0), -30 + 10 + 2 - 10 + 20 * 0.2, 0.02);
}

TEST_F(FinalLimiter, AnUnlimitedAttackKeepsBurstsOfNoiseAtFullScale) {
    UseOnly(&LimiterPreset::lookahead_on);
    preset_.attack = 32000;
    preset_.rel_tab = Each(500);
    const auto burst = Join(Noise(0.1f, 0.08), Noise(10, 0.08));
    for (const int frames : kBlockLengths) {
        EXPECT_NEAR(Db(PeakFrom(Run(burst, {frames}), 0)), 0, 0.1) << frames;
    }
}

// A drive raised faster than the look-ahead may lower its gain would pass the difference on, as overs for the clipper.
TEST_F(FinalLimiter, ARaisedDriveRisesNoFasterThanTheLookaheadCanFollow) {
    UseOnly(&LimiterPreset::lookahead_on);
    const auto tone = Sine(1000, 0.5f, 0.4);
    for (const int frames : kBlockLengths) {
        for (const float attack : {50.0f, 500.0f}) {
            preset_.attack = attack;
            preset_.drive = 9;
            // Each pair of block length and attack starts without a cut. The second run below must
            // not be reset, since it has to meet the cut that settled at the lower drive.
            stage_ = {};
            Run(tone, {frames});
            preset_.drive = 12;
            const auto stepped = Run(tone, {frames});
            EXPECT_LT(Db(PeakFrom(stepped, 0)), 0.01) << frames << " frames, attack " << attack;
        }
    }
}

TEST_F(FinalLimiter, PostStageScalesAToneToItsThresholdWithoutClippingIt) {
    UseOnly(&LimiterPreset::post_on);
    preset_.post_thres = -6;
    const auto output = Run(Sine(1000, 2, 0.16));
    EXPECT_LE(Db(PeakFrom(output, 0)), -6 + 1e-4);
    EXPECT_NEAR(Db(AmplitudeAt(output, 1000)), -6, 0.01);
    // Clipping would show up as a third harmonic; its absence proves that the tone was scaled,
    // here by 12.02 dB from a peak of 6.02 dB.
    EXPECT_LT(Db(AmplitudeAt(output, 3000)), -80);
    EXPECT_NEAR(vu_.post.pk, -12.02, 0.01);
}

TEST_F(FinalLimiter, ClipperAddsHarmonicsOnlyBelow20kHzAndCanClipItsOwnOvershoot) {
    UseOnly(&LimiterPreset::clip_on);
    preset_.cliplow_on = false;
    const auto output = Run(Sine(5000, 2, 0.16));
    // A sine of amplitude 2 clipped at 1 has a third harmonic of sqrt(3) / (2 pi), about 0.276.
    // The fifth, at 25 kHz, is taken out, and without it the wave overshoots 1.
    EXPECT_NEAR(AmplitudeAt(output, 15000), std::sqrt(3) / (2 * std::numbers::pi), 0.005);
    EXPECT_LT(Db(AmplitudeAt(output, 25000)), -80);
    EXPECT_GT(PeakFrom(output, 0.08), 1.01);
    EXPECT_NEAR(vu_.over.pk, -6.02, 0.05);

    preset_.cliplow_on = true;
    EXPECT_EQ(PeakFrom(Run(Sine(5000, 2, 0.16)), 0), 1);
}

TEST_F(FinalLimiter, LoudnessGainAndDriveLessActBeforeTheLimiting) {
    UseOnly(&LimiterPreset::lookahead_on);
    preset_.driveless_on = true;
    preset_.driveless = -4;
    inputs_ = {.voice = true, .loudnessGain = FromDb(-10)};
    const auto input = Square(FromDb(6), 1.2);
    const auto output = Run(input);
    // The loudness gain acts in full by now, but only 2 of the 4 dB of driveless have come in
    // after half a second.
    EXPECT_NEAR(DbAt(output, 0.5), 6 - 10 - 2, 0.02);
    EXPECT_NEAR(DbAt(output, 1.1), 6 - 10 - 4, 0.01);
}

TEST_F(FinalLimiter, FullBypassRestsTheMetersButNotTheLimiter) {
    // Its sound is not heard in full bypass, but it goes on, so that the sound is warm when it fades back in.
    const auto loud = Sine(1000, 2, 0.16);
    const auto throughout = Run(Join(Join(loud, loud), loud));
    ASSERT_LT(vu_.gain.hold, -6);

    // Stage and meters are cleared so that the run in three parts starts just as the unbroken one
    // did, and can be compared with it frame by frame.
    stage_ = {};
    meters_ = {};
    auto output = Run(loud);
    inputs_.processing = false;
    output = Join(output, Run(loud));
    EXPECT_EQ(vu_.gain.hold, 0);
    inputs_.processing = true;
    output = Join(output, Run(loud));
    EXPECT_EQ(LargestDifference(output, throughout), 0);
    EXPECT_LT(vu_.gain.hold, -6);
}

TEST_F(FinalLimiter, MetersShowOnlyTheSectionsThatRunAndResumeWithThem) {
    const auto silence = Silence(0.08);
    Run(Join(Sine(1000, 4, 0.16), silence));
    const LimiterVu loud = vu_;
    // Taking the larger of two negative readings makes sure that both sections have cut by more
    // than 6 dB.
    ASSERT_LT(std::max(loud.lkatt.hold, loud.post.hold), -6);

    preset_.lookahead_on = false;
    preset_.post_filter = LimHilbertFilter::Taps253;
    Run(silence);
    EXPECT_EQ(vu_.gain.hold, 0);

    preset_ = {};
    Run(silence);
    EXPECT_LE(vu_.lkatt.hold, loud.lkatt.hold);
    EXPECT_EQ(vu_.post.hold, loud.post.hold);
}

// Switched off, the look-ahead keeps no watched peak that a change would read as live.
TEST_F(FinalLimiter, ASwitchedOffLookaheadKeepsNoWatchedPeak) {
    auto settings = CFinalLimiter::Prepare(preset_, {setup_, {}});
    // The watch is set on the prepared settings, which Run would replace at each call; the lambda
    // keeps using this one object, so the later switch reaches the stage too.
    settings.lookahead.core.watch = 5;
    const auto run = [&](const Signal<2>& input) {
        InBlocks(input, {}, [&](StereoBlock block) { stage_.Process(block, inputs_, settings, meters_); });
    };
    run(Sine(1000, 4, 0.1));
    ASSERT_TRUE(stage_.GetCore().Watched(5));
    settings.lookahead.on = false;
    run(Sine(1000, 4, 0.1));
    EXPECT_FALSE(stage_.GetCore().Watched(5));
}

// The loudness control switched back on while the look-ahead is off has no cut for it to meet, and leaves nothing that
// would let it rise fast once it is on again: risen over a quiet passage faster than its release, it would let the next
// loud one through.
TEST_F(FinalLimiter, LoudnessSwitchesWhileTheLookaheadIsOffLeaveItsComebackAsItWas) {
    UseOnly(&LimiterPreset::lookahead_on);
    const auto run = [&](CFinalLimiter& stage, bool lookahead, float loudnessDb, const Signal<2>& input) {
        preset_.lookahead_on = lookahead;
        const auto settings = CFinalLimiter::Prepare(preset_, {setup_, {}});
        const CFinalLimiter::Inputs inputs{.loudnessGain = FromDb(loudnessDb)};
        return InBlocks(input, {}, [&](StereoBlock block) { stage.Process(block, inputs, settings, meters_); });
    };
    const auto loud = Square(FromDb(12), 0.48);
    const auto quiet = Square(FromDb(-12), 0.32);
    const auto bit = Square(FromDb(12), 0.16);
    CFinalLimiter switched;
    CFinalLimiter steady;
    for (CFinalLimiter* stage : {&switched, &steady}) {
        run(*stage, true, 0, loud);
    }
    for (int i = 0; i < 3; ++i) {
        run(switched, false, -10, bit);
        run(switched, false, 0, bit);
        // The steady stage hears the same two bits, so that the two differ in nothing but the
        // loudness gain.
        run(steady, false, 0, bit);
        run(steady, false, 0, bit);
    }
    const auto comeback = run(switched, true, 0, quiet);
    const auto own = run(steady, true, 0, quiet);
    // First shows that the steady stage itself recovers at its release: the level of -12 dB, less
    // the 12 dB of cut, plus 2.5 dB after 50 ms. Otherwise two stages that both rose too fast
    // would still agree.
    ASSERT_NEAR(DbAt(own, 0.05), -12 - 12 + 50 * 0.05, 0.5);
    EXPECT_EQ(LargestDifference(comeback, own), 0) << DbAt(comeback, 0.05) - DbAt(own, 0.05) << " dB at 50 ms";
}

// The chain notes the change when it works out the settings; the audio thread writes no log.
TEST_F(FinalLimiter, ANewLatencyTakesEffectAtOnceWithoutALog) {
    UseOnly(&LimiterPreset::lookahead_on);
    CLogCapture log;
    SetLogSeverity(Severity::Verb4);
    const auto noise = Noise(0.5f, 0.08);
    Run(noise);
    preset_.latency = 3;
    const auto output = Run(noise);
    SetLogSeverity(Severity::Info);

    // With the first noise joined in front, the opening 288 frames of the second run are held
    // against the end of the first: the longer delay must be filled with past sound, not silence.
    EXPECT_EQ(LargestDifference(Join(noise, output), Join(noise, noise), 288, noise.size()), 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(LookaheadSizeLog, WritesThreeChangesInTenSecondsAndLaterCountsTheRest) {
    CLogCapture log;
    SetLogSeverity(Severity::Verb4);
    CLookaheadSizeLog sizeLog;
    // The changes at 0, 1 and 2 s are written, the one at 3 s brings the notice, and those at 3
    // and 9 s are the two missed. At 10 s a new period begins, with the count first and then the
    // change.
    for (const int second : {0, 1, 2, 3, 9, 10}) {
        sizeLog.Note(second, 48, CLookaheadSizeLog::Clock::time_point(std::chrono::seconds(second)));
    }
    SetLogSeverity(Severity::Info);

    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[3].text.ends_with(" Lookahead size change: suppressing logs (rate limit)"));
    EXPECT_TRUE(lines[4].text.ends_with(" Lookahead size change: missed 2 logs (rate limit)"));
    EXPECT_TRUE(lines[5].text.ends_with(" Lookahead size change (10->48), reinitialize"));
}

}  // namespace
}  // namespace vantik::dsp
