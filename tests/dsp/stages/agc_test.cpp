#include "dsp/stages/agc.h"

#include <gtest/gtest.h>

#include "dsp/filters/switch_fade.h"
#include "dsp/stages/agc_wide.h"
#include "dsp/stages/stage_rig.h"

namespace vantik::dsp {
namespace {

constexpr bool kMusic = false;
constexpr bool kVoice = true;
constexpr bool kProgramme = false;
constexpr bool kStandby = true;

/// Holds everything above -20 dB down to it, quickly and with nothing in the way.
template <class Preset>
Preset Levelling() {
    Preset preset;
    preset.hp_on = false;
    preset.threshold = Each(-20);
    preset.postgain = Each(0);
    preset.ratio = Each(100);
    preset.attack = Each(200);
    preset.release = Each(200);
    preset.autoatt_mode = AutoAttMode::Off;
    return preset;
}

StageContext LeftAndRight(int blockFrames = 128) {
    StageContext context = WithBlocksOf(blockFrames);
    context.setup.agc_matricing = false;
    return context;
}

/// Square waves of the given levels in dB, 0.8 s each.
Signal<2> Steps(std::initializer_list<double> levelsDb) {
    Signal<2> signal;
    for (const double level : levelsDb) {
        signal = Join(signal, Square(FromDb(level), 0.8));
    }
    return signal;
}

Signal<2> RunWide(const AgcWidePreset& preset, const Signal<2>& input, const StageContext& context = LeftAndRight()) {
    return RigFor<CAgcWide>(preset, context).Run(input, kMusic);
}

TEST(WideAgc, FollowsItsStaticCurve) {
    struct Case {
        float ratio, drive, postGain, inputDb, outputDb;
    };
    for (const Case& c : {Case{100, 0, 0, -10, -20}, Case{50, 0, 0, -4, -12}, Case{0, 0, 12, -14, -2},
                          Case{100, 0, 0, -30, -30}, Case{75, 18, 3, -30, -15}}) {
        auto preset = Levelling<AgcWidePreset>();
        preset.ratio = c.ratio;
        preset.drive = c.drive;
        preset.postgain = c.postGain;
        EXPECT_NEAR(DbAt(RunWide(preset, Steps({c.inputDb})), 0.7), c.outputDb, 0.02) << c.ratio << " " << c.inputDb;
    }
}

TEST(WideAgc, ReadsASineByItsMeanOrItsPeakAndCanIgnoreDeepBass) {
    auto preset = Levelling<AgcWidePreset>();
    const auto settledDb = [&](double hz) { return Db(AmplitudeAt(RunWide(preset, Sine(hz, 1, 1)), hz)); };
    EXPECT_NEAR(settledDb(100), -20 + Db(std::numbers::pi / 2), 0.05);
    preset.peak_mode = true;
    EXPECT_NEAR(settledDb(100), -20, 0.05);
    preset.hp_on = true;
    preset.hp_freq = 200;
    EXPECT_NEAR(settledDb(200), -20 + 3.01, 0.05);
}

TEST(WideAgc, AttacksSustainsAndReleasesInTheSameTimeAtEveryBlockLength) {
    auto preset = Levelling<AgcWidePreset>();
    preset.attack = 20;
    preset.release = 40;
    preset.sustain = 300;
    for (const int frames : kBlockLengths) {
        const auto output = RunWide(preset, Steps({-30, 0, -30}), LeftAndRight(frames));
        EXPECT_NEAR(DbAt(output, 0.01), -30 - 7, 0.01) << "the gain starts at -7 dB, gated";
        EXPECT_NEAR(DbAt(output, 0.116), -30 - 7 + 4, 0.25) << frames;
        EXPECT_NEAR(DbAt(output, 0.8 + 0.5), -10, 0.05) << frames;
        EXPECT_NEAR(DbAt(output, 1.6 + 0.29), -30 - 16, 0.05) << frames;
        EXPECT_NEAR(DbAt(output, 1.6 + 0.55), -30 - 16 + 10, 0.05) << frames;
    }
}

TEST(WideAgc, RestsInsideItsDeadBandAndUnderItsGate) {
    auto preset = Levelling<AgcWidePreset>();
    preset.vantik = 3;
    preset.gate = -50;
    auto rig = RigFor<CAgcWide>(preset, LeftAndRight());
    const auto gainAfter = [&](double levelDb) { return DbAt(rig.Run(Steps({levelDb}), kMusic), 0.7) - levelDb; };
    EXPECT_NEAR(gainAfter(0), -17, 0.02);
    EXPECT_NEAR(gainAfter(-5.5), -17, 0.02);
    EXPECT_NEAR(gainAfter(-10), -13, 0.02);
    EXPECT_FALSE(rig.meters.IsGated(0));

    const double pausedGain = gainAfter(-60);
    EXPECT_LT(pausedGain, -13 + 200 * 0.035) << "the gate closes within two of its periods";
    EXPECT_EQ(gainAfter(-60), pausedGain);
    AgcWideVu vu;
    CAgcWide::Report(rig.meters, preset, vu);
    EXPECT_TRUE(vu.gated);
    EXPECT_NEAR(vu.gain.pk, pausedGain, 0.01);
}

TEST(WideAgc, SpeedsItsAttackUpWhileTheLevelRises) {
    auto preset = Levelling<AgcWidePreset>();
    preset.attack = 10;
    preset.autoatt_max = 50;
    preset.autoatt_stop = 0.5f;
    for (const AutoAttMode mode : {AutoAttMode::Gain, AutoAttMode::Input}) {
        preset.autoatt_mode = mode;
        const auto output = RunWide(preset, Steps({-30, -30, -30, 0}));
        EXPECT_NEAR(DbAt(output, 2.5) - DbAt(output, 2.6), 6, 0.05);
    }
    preset.autoatt_start = preset.autoatt_stop;
    const auto output = RunWide(preset, Steps({-30, -30, -30, 0}));
    EXPECT_NEAR(DbAt(output, 2.5) - DbAt(output, 2.6), 1, 0.05) << "an empty span switches it off";
}

TEST(WideAgc, LinksTheChannelsOrLevelsMidAndSideApart) {
    const auto preset = Levelling<AgcWidePreset>();
    const auto input = Square<2>(StereoFrame(1, 0.05f), 0.5);
    StageContext context = LeftAndRight();
    EXPECT_NEAR(DbAt(RunWide(preset, input, context), 0.4, 1), Db(0.005), 0.02);
    context.setup.stereo_link = false;
    EXPECT_NEAR(DbAt(RunWide(preset, input, context), 0.4, 1), Db(0.05), 0.02);

    context.setup.agc_matricing = true;  // mid and side both end at 0.1
    EXPECT_NEAR(DbAt(RunWide(preset, input, context), 0.4, 0), Db(0.2), 0.02);
    context.setup.preset_mode = PresetMode::Tz3;  // which always links them
    EXPECT_NEAR(DbAt(RunWide(preset, input, context), 0.4, 0), Db(0.1 / 0.525), 0.02);
}

TEST(WideAgc, GlidesToTheVoiceThresholdAndBack) {
    auto preset = Levelling<AgcWidePreset>();
    preset.voicethres = -6;
    StageContext context = LeftAndRight();
    context.setup.smoothagc_on = true;
    context.setup.changespeed = 0.5f;
    auto rig = RigFor<CAgcWide>(preset, context);
    rig.Run(Steps({0}), kMusic);
    const auto voice = rig.Run(Steps({0}), kVoice);
    EXPECT_NEAR(DbAt(voice, 0.25), -23, 0.05);
    EXPECT_NEAR(DbAt(voice, 0.7), -26, 0.02);
    EXPECT_NEAR(DbAt(rig.Run(Steps({0}), kMusic), 0.7), -20, 0.02);
}

Signal<2> TwoTones(double lowDb, double highDb, double seconds) {
    auto signal = Sine(100, FromDb(lowDb), seconds);
    Samples(std::span(signal)) += Samples(std::span<const StereoFrame>(Sine(10000, FromDb(highDb), seconds)));
    return signal;
}

TEST(TwoBandAgc, IsFlatThroughItsCrossoverWhileItHasNothingToDo) {
    const auto preset = Levelling<AgcPreset>();
    for (const double hz : {100.0, 1525.0, 12000.0}) {
        const auto output = RigFor<CAgc>(preset).Run(Sine<2>(hz, StereoFrame(0.01f, 0.002f), 0.4), kProgramme, kMusic);
        EXPECT_NEAR(Db(AmplitudeAt(output, hz, 0)), Db(0.01), 0.01) << hz;
        EXPECT_NEAR(Db(AmplitudeAt(output, hz, 1)), Db(0.002), 0.01) << hz;
    }
}

TEST(TwoBandAgc, LevelsItsBandsApartUnlessFidelityKeepsTheirBalance) {
    auto preset = Levelling<AgcPreset>();
    preset.freq = 1000;
    preset.peak_mode = true;
    preset.fidelity = Each(100);
    preset.fidelity_speed = 0.5f;
    const double meanDb = Db((FromDb(0) + FromDb(-6)) / 2);
    for (const bool fidelity : {false, true}) {
        preset.fidelity_on = fidelity;
        auto rig = RigFor<CAgc>(preset, LeftAndRight());
        const auto output = rig.Run(TwoTones(0, -6, 1.5), kProgramme, kMusic);
        EXPECT_NEAR(Db(AmplitudeAt(output, 100)), fidelity ? -20 - meanDb : -20, 0.2);
        EXPECT_NEAR(Db(AmplitudeAt(output, 10000)), fidelity ? -26 - meanDb : -20, 0.2);

        AgcVu vu;
        CAgc::Report(rig.meters, preset, vu);
        EXPECT_NEAR(vu.in.pk[1], -6, 0.2);
        EXPECT_NEAR(vu.gain.pk[0], Db(AmplitudeAt(output, 100)), 0.2);

        const Lanes<4> balance = rig.meters.deviations;
        rig.Run(Silence(0.5), kStandby, kMusic);
        EXPECT_TRUE((rig.meters.deviations == balance).all());
    }
}

TEST(TwoBandAgc, SurvivesAnAutomaticAttackWithoutASpanInOneBand) {
    auto preset = Levelling<AgcPreset>();
    preset.autoatt_mode = AutoAttMode::Gain;
    preset.autoatt_stop = {0, 6};
    preset.gate_on = preset.fidelity_on = false;
    preset.peak_mode = true;
    const auto output = RigFor<CAgc>(preset, LeftAndRight()).Run(Sine(100, 1, 0.5), kProgramme, kMusic);
    EXPECT_NEAR(Db(AmplitudeAt(output, 100)), -20, 0.05);
}

TEST(TwoBandAgc, PassesTheSignalAndClearsItsMetersWhileOff) {
    auto preset = Levelling<AgcPreset>();
    auto rig = RigFor<CAgc>(preset);
    const auto noise = Noise(1, 0.2);
    rig.Run(noise, kProgramme, kMusic);
    preset.on = false;
    rig.settings = CAgc::Prepare(preset, rig.context);
    // Once its effect has faded, it delays the signal as much as it says.
    const std::size_t faded = CSwitchFade<2>::kRampFrames + kMaxBlockFrames;
    EXPECT_EQ(LargestDifference(rig.Run(noise, kProgramme, kMusic), noise, CAgc::GetLatency(), faded), 0);

    AgcVu vu;
    CAgc::Report(rig.meters, preset, vu);
    EXPECT_EQ(vu.in.hold[1], -140);
    EXPECT_EQ(vu.gain.hold[1], 0);
    EXPECT_TRUE(vu.gated[0] && vu.gated[1]);
}

}  // namespace
}  // namespace vantik::dsp

namespace vantik::dsp {
namespace {

// A new sound's AGC carried over from another crossover and detector stands where neither law puts the programme;
// read again over the programme it comes in within a fraction of where its own run stands, while a band whose law
// does not change keeps its gain to the bit.
TEST(TwoBandAgc, ReadsTheProgrammeAgainToComeInWhereItsOwnRunStands) {
    auto old = Levelling<AgcPreset>();
    old.freq = 1000;
    old.fidelity_on = false;
    auto own = old;
    own.freq = 150;
    own.peak_mode = true;
    own.vantik = Each(2);
    own.threshold = {-26, -20};
    const StageContext context = LeftAndRight();
    // A tone that lies in the old lower band and in the new upper one.
    const auto programme = Join(Sine(400, FromDb(-6), 3), Sine(400, FromDb(-12), 1));

    auto oldRig = RigFor<CAgc>(old, context);
    oldRig.Run(programme, kProgramme, kMusic);
    auto ownRig = RigFor<CAgc>(own, context);
    ownRig.Run(programme, kProgramme, kMusic);
    const Lanes<4> wanted = ownRig.stage.Passing(ownRig.settings);

    CAgc carried = oldRig.stage;
    carried.CarryGains(oldRig.settings, ownRig.settings);
    CAgc reheard = carried;
    const std::span<const StereoFrame> frames(programme);
    for (std::size_t at = 0; at < frames.size(); at += 128) {
        reheard.Rehear(frames.subspan(at, std::min<std::size_t>(128, frames.size() - at)), kProgramme, kMusic,
                       ownRig.settings);
    }
    const auto db = [&](const CAgc& agc) { return QuickLinearToDb(agc.Passing(ownRig.settings) / wanted).eval(); };
    EXPECT_GT(db(carried).abs().maxCoeff(), 2) << db(carried).transpose();
    EXPECT_LT(db(reheard).abs().maxCoeff(), 0.5) << db(reheard).transpose();

    // Only the upper band's threshold changes: the lower band keeps the gain it was carried to, whatever it read.
    auto upper = own;
    upper.threshold = {-26, -14};
    const auto upperSettings = CAgc::Prepare(upper, context);
    CAgc kept = ownRig.stage;
    CAgc upperReheard = kept;
    // Louder in both bands than what it read before, so that both bands' gains move as they read it.
    const auto louder = TwoTones(0, 0, 1);
    const std::span<const StereoFrame> loud(louder);
    for (std::size_t at = 0; at < loud.size(); at += 128) {
        upperReheard.Rehear(loud.subspan(at, std::min<std::size_t>(128, loud.size() - at)), kProgramme, kMusic,
                            upperSettings);
    }
    EXPECT_NE(upperReheard.Passing(ownRig.settings)[0], kept.Passing(ownRig.settings)[0]);
    const Lanes<4> before = kept.Passing(ownRig.settings);
    TakeReheard(kept, upperReheard, CAgc::SameLanes(ownRig.settings, upperSettings));
    const Lanes<4> after = kept.Passing(ownRig.settings);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_NE(after[2], before[2]);
}

// Switched off, the AGC follows the programme unheard as it would were it on: through words and the pauses between
// them, its gains stand where those of the same AGC left on stand. The pauses lie under the gate with the opposite
// balance to the words', half of them spoken in the voice mode, and the gains are read early in each word, while the
// balance it starts with still moves the thresholds: an AGC that while off followed the balance through a pause, or
// kept no balance, or missed the voice verdict, stands apart from the one left on.
TEST(TwoBandAgc, OffItsGainsFollowTheProgrammeAsTheyWouldOn) {
    auto preset = Levelling<AgcPreset>();
    preset.fidelity = Each(100);
    preset.fidelity_speed = 0.5f;
    preset.release = Each(20);
    preset.voicethres = Each(-6);
    auto off = preset;
    off.on = false;
    StageContext context = LeftAndRight();
    context.setup.smoothagc_on = true;
    auto on = RigFor<CAgc>(preset, context);
    auto listening = RigFor<CAgc>(off, context);
    // Words with more bass than treble, then a pause under the gate with more treble than bass, over and over.
    const auto word = Join(TwoTones(-6, -18, 0.3), TwoTones(-10, -20, 0.2));
    const auto pause = TwoTones(-120, -90, 0.4);
    for (int i = 0; i < 6; ++i) {
        const bool voice = i % 2 == 1;
        for (auto* rig : {&on, &listening}) {
            rig->Run(pause, kStandby, voice);
            rig->Run(TwoTones(-6, -18, 0.1), kProgramme, voice);
        }
        const auto db =
            QuickLinearToDb(listening.stage.PassingOn(listening.settings) / on.stage.PassingOn(on.settings)).eval();
        EXPECT_LT(db.abs().maxCoeff(), 0.1)
            << "word " << i + 1 << (voice ? ", voice" : ", music")
            << ": dB off, low band left and right, high band left and right: " << db.transpose();
        for (auto* rig : {&on, &listening}) rig->Run(word, kProgramme, voice);
    }
}

}  // namespace
}  // namespace vantik::dsp
