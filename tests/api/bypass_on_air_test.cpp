#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "change_probe.h"
#include "field_sweep.h"
#include "programme_probe.h"

// The bypass switch on air, through the whole instance: a tone switched from processed to unprocessed and back, each
// fade against the runs that stay in either state; and a programme like speech, on which a second copy of the
// programme in a fade and the real delay of each side show.

namespace vantik {
namespace {

using bench::SetCommand;

constexpr double kSeconds = 5;
constexpr int kSwitchFrame = 3 * bench::kProbeRateHz;

std::vector<float> Tone(double hz) {
    std::vector<float> tone(static_cast<std::size_t>(2 * kSeconds * bench::kProbeRateHz));
    for (std::size_t frame = 0; 2 * frame < tone.size(); ++frame) {
        tone[2 * frame] = tone[2 * frame + 1] =
            static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * hz * frame / bench::kProbeRateHz));
    }
    return tone;
}

std::string Operate(bool on) {
    return SetCommand("settings.general.operate", on ? "true" : "false");
}

struct ToneCase {
    double hz;
    std::size_t mode;  ///< of `bench::PresetOfEachMode`
    int chunk;
};

class BypassOnAir : public testing::TestWithParam<ToneCase> {};

// Held back as far as the path holds the processed tone, and aligned with it, the unprocessed one does not comb it
// away in the fade; and the latency is the same in both states.
TEST_P(BypassOnAir, FadesBetweenTwoSignalsThatMeet) {
    const ToneCase& t = GetParam();
    const auto tone = Tone(t.hz);
    const std::vector<std::string> setup = bench::PresetOfEachMode().at(t.mode).setup;
    const auto play = [&](std::vector<std::string> commands, std::vector<bench::TimedCommand> timed = {}) {
        commands.insert(commands.begin(), setup.begin(), setup.end());
        return bench::PlayProgramme(tone, {commands, timed}, t.chunk);
    };
    const auto on = play({Operate(true)});
    const auto off = play({Operate(false)});
    EXPECT_EQ(on.latencyFrames, off.latencyFrames);
    for (const bool to : {false, true}) {
        const auto flip = play({Operate(!to)}, {{kSwitchFrame, Operate(to)}});
        EXPECT_TRUE(flip.answered);
        EXPECT_LT(bench::DeepestDip(flip, on, off, 1), 6) << (to ? "on" : "off");
        EXPECT_EQ(flip.latencyFrames, on.latencyFrames);
    }
}

// From 220 Hz to 3 kHz, twelve to the octave and a half, in a preset of each mode at three chunk sizes; under the
// sanitizers, which check memory and threads rather than the sound, each tone in one of those ways, in turn.
std::vector<ToneCase> ToneCases() {
    constexpr double kTones[] = {220, 236, 272, 300, 350, 416, 480, 560, 700, 900, 1200, 1600, 2200, 3000};
    constexpr int kChunks[] = {32, 64, 256};
    const std::size_t modes = bench::PresetOfEachMode().size();
    std::vector<ToneCase> tones;
    for (std::size_t index = 0; index < std::size(kTones); ++index) {
#ifdef VANTIK_SANITIZED
        // The chunk size moves on by one at each round of the modes, so that each mode meets each of them.
        tones.push_back({kTones[index], index % modes, kChunks[(index + index / modes) % std::size(kChunks)]});
#else
        for (std::size_t mode = 0; mode < modes; ++mode) {
            for (const int chunk : kChunks) tones.push_back({kTones[index], mode, chunk});
        }
#endif
    }
    return tones;
}

INSTANTIATE_TEST_SUITE_P(Tones, BypassOnAir, testing::ValuesIn(ToneCases()), [](const auto& info) {
    return std::to_string(static_cast<int>(info.param.hz)) + "HzInMode" + std::to_string(info.param.mode) + "AtChunk" +
           std::to_string(info.param.chunk);
});

/// Words of noise bursts shaped like syllables, at levels that change from word to word, with pauses between them:
/// broad enough that a copy of it at another lag stands out.
std::vector<float> Spoken(double seconds) {
    std::minstd_rand random(5);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::uniform_real_distribution<double> chance(0, 1);
    const auto frames = static_cast<std::size_t>(seconds * bench::kProbeRateHz);
    std::vector<float> signal;
    const auto append = [&](double ms, double amplitude, bool shaped) {
        const auto count = static_cast<std::size_t>(ms * bench::kProbeRateHz / 1000);
        float low = 0;
        for (std::size_t at = 0; at < count && signal.size() < 2 * frames; ++at) {
            const double shape = shaped ? std::sin(std::numbers::pi * static_cast<double>(at) / count) : 1;
            low += 0.4f * (uniform(random) - low);
            signal.push_back(static_cast<float>(amplitude * shape * low * 3));
            signal.push_back(signal.back());
        }
    };
    while (signal.size() < 2 * frames) {
        const double word = std::pow(10, (-28 + 16 * chance(random)) / 20);
        for (int syllables = 2 + static_cast<int>(chance(random) * 4); syllables > 0; --syllables) {
            append(120 + 100 * chance(random), word, true);
            append(30, 0.0005, false);
        }
        append(150 + 200 * chance(random), 0.0005, false);
    }
    return signal;
}

/// The programme over two low tones that move from note to note, louder than it.
std::vector<float> UnderABassLine(std::vector<float> programme) {
    constexpr double kNotesHz[] = {55, 73.4, 61.7, 82.4};
    double phase = 0;
    for (std::size_t frame = 0; 2 * frame < programme.size(); ++frame) {
        const double hz = kNotesHz[frame / (bench::kProbeRateHz / 4) % std::size(kNotesHz)];
        phase += 2 * std::numbers::pi * hz / bench::kProbeRateHz;
        const auto bass = static_cast<float>(0.2 * std::sin(phase) + 0.1 * std::sin(2 * phase));
        programme[2 * frame] += bass;
        programme[2 * frame + 1] += bass;
    }
    return programme;
}

int BestLag(const std::vector<double>& matches) {
    return static_cast<int>(std::ranges::max_element(matches) - matches.begin());
}

/// The best match more than a millisecond from the best lag: a second copy of the programme. Nearer, the processed
/// sound's own lows and highs come out some tens of frames apart, and the unprocessed one meets it where its power is.
double SecondCopy(const std::vector<double>& matches) {
    const int best = BestLag(matches);
    double second = 0;
    for (int lag = 0; lag < static_cast<int>(matches.size()); ++lag) {
        if (std::abs(lag - best) > 48) second = std::max(second, matches[static_cast<std::size_t>(lag)]);
    }
    return second;
}

struct Switch {
    const char* from;      ///< on air from the start
    const char* to;        ///< loaded with the switch, when not null
    bool operate;          ///< what the switch asks for
    double loadAfter = 0;  ///< seconds from the switch to the load
    bool bass = false;     ///< a bass line under the programme, which carries most of its power, as in music
};

class BypassOnProgramme : public testing::TestWithParam<Switch> {};

constexpr int kSwitchSeconds = 4;
constexpr double kProgrammeSeconds = 8;
/// Past the end of the fade of a switch that waits for a load made with it, with room for a load half a second longer.
constexpr double kRestAfterSeconds = 2;
constexpr int kLongestLag = 2400;

/// The programme through a preset, switched at `at` seconds and loading `load` `loadAfter` seconds later where it is
/// not empty.
bench::RunLevels Switched(const std::vector<float>& programme, const std::string& preset, bool operate,
                          const std::string& load = {}, double loadAfter = 0, double at = kSwitchSeconds) {
    std::vector<bench::TimedCommand> commands{{static_cast<int>(at * bench::kProbeRateHz), Operate(operate)}};
    if (!load.empty()) {
        commands.push_back({static_cast<int>((at + loadAfter) * bench::kProbeRateHz), bench::FactoryLoad(load)});
    }
    return bench::PlayProgramme(programme, {{bench::FactoryLoad(preset), Operate(!operate)}, commands, true}, 64);
}

/// Where the unprocessed signal stands in a fade out: `processed` is the same run kept processing, so that the two
/// differ from the fade on by the unprocessed signal less the processed one, at the unprocessed one's weight. Over
/// the fade's 0.2 s, that difference matches the programme best where the unprocessed signal stands.
int FadeMeetsAt(const bench::RunLevels& run, const bench::RunLevels& processed, const std::vector<float>& programme) {
    // Where the fade begins, however long the switch waited for it.
    std::size_t first = static_cast<std::size_t>(kSwitchSeconds * bench::kProbeRateHz);
    while (2 * first < run.output.size() && run.output[2 * first] == processed.output[2 * first] &&
           run.output[2 * first + 1] == processed.output[2 * first + 1]) {
        ++first;
    }
    const auto matches =
        bench::DifferenceMatches(run, processed, programme, kLongestLag, first, first + bench::kProbeRateHz / 5);
    return BestLag(matches.sums);
}

// Through the whole change the programme is heard once, at one lag at a time; where a preset of another latency comes
// in with the switch to bypass, the switch waits for the load to end, however long it takes, and the unprocessed
// signal meets the new sound where it lies, not the old one that the path still plays while the load settles; and at
// rest each side stands where it stands when it has been there from the start: the unprocessed one at the latency
// reported, the same in both states.
TEST_P(BypassOnProgramme, HearsOneCopyAndRestsWhereAStartThereDoes) {
    const Switch& s = GetParam();
    const auto speech = s.bass ? UnderABassLine(Spoken(kProgrammeSeconds)) : Spoken(kProgrammeSeconds);
    const std::string last = s.to ? s.to : s.from;
    const auto steady = bench::PlayProgramme(speech, {{bench::FactoryLoad(last), Operate(s.operate)}, {}, true}, 64);
    const auto run = Switched(speech, s.from, s.operate, s.to ? s.to : "", s.loadAfter);
    ASSERT_TRUE(run.answered);
    EXPECT_EQ(run.latencyFrames, steady.latencyFrames);

    // From the switch until the run rests, however long a load makes the switch wait.
    const double restFrom = kSwitchSeconds + kRestAfterSeconds;
    for (double at = kSwitchSeconds; at < restFrom; at += 0.025) {
        const double second = SecondCopy(bench::LagMatches(run, speech, kLongestLag, at, at + 0.05));
        // A bass line matches itself a period on, as much in the run that stays.
        const double staying = s.bass ? SecondCopy(bench::LagMatches(steady, speech, kLongestLag, at, at + 0.05)) : 0;
        EXPECT_LT(second, std::max(0.3, staying + 0.1))
            << "a second copy " << at - kSwitchSeconds << " s after the switch";
    }
    if (!s.operate && s.loadAfter == 0) {
        // The same run kept processing, which the run leaves where the fade begins.
        std::vector<bench::TimedCommand> load;
        if (s.to) load.push_back({kSwitchSeconds * bench::kProbeRateHz, bench::FactoryLoad(s.to)});
        const auto processed =
            bench::PlayProgramme(speech, {{bench::FactoryLoad(s.from), Operate(true)}, load, true}, 64);
        // The switch waits for a load to end, so the sound it fades from is the new preset's, at the lag of that
        // preset's own run; it meets it where it lies, not some tens of frames off, where it would comb.
        const auto own = bench::PlayProgramme(speech, {{bench::FactoryLoad(last), Operate(true)}, {}, true}, 64);
        const int lies = BestLag(bench::LagMatches(own, speech, kLongestLag, kSwitchSeconds, kProgrammeSeconds));
        EXPECT_NEAR(FadeMeetsAt(run, processed, speech), lies, 10) << "the processed sound lies at " << lies;
    }
    const int rest = BestLag(bench::LagMatches(run, speech, kLongestLag, restFrom, kProgrammeSeconds));
    const int alone = BestLag(bench::LagMatches(steady, speech, kLongestLag, restFrom, kProgrammeSeconds));
    EXPECT_NEAR(rest, alone, 1);
    if (!s.operate) {
        EXPECT_NEAR(rest, run.latencyFrames, 1) << "the unprocessed side at the latency reported";
        // Exactly there: held half a frame off, it would match the frames either side alike.
        const auto matches = bench::LagMatches(run, speech, kLongestLag, restFrom, kProgrammeSeconds);
        const auto at = [&](int lag) { return matches[static_cast<std::size_t>(lag)]; };
        EXPECT_GT(at(run.latencyFrames), 1.2 * std::max(at(run.latencyFrames - 1), at(run.latencyFrames + 1)));
    }
}

class BypassLoadInTheSwitch : public BypassOnProgramme {};

#ifdef VANTIK_SANITIZED
// The sanitizers check memory and threads, not the sound, and run the audio many times slower: one tone there.
constexpr double kLoadInTheSwitchTones[] = {700};
#else
constexpr double kLoadInTheSwitchTones[] = {400, 550, 700};
#endif

// A load made while the switch waits or fades: over the switch, its fade and a change begun in it, the tone does not
// dip under the quieter of the runs that stay in either state with either preset, as a new sound at another lag
// would against the unprocessed one held to meet the old. (Some loads sink a tone by themselves later on.)
TEST_P(BypassLoadInTheSwitch, DoesNotCancelAgainstTheUnprocessedSignal) {
    constexpr double kFadeSeconds = 0.5;
    constexpr int kChunk = 64;
    const Switch& s = GetParam();
    for (const double hz : kLoadInTheSwitchTones) {
        const auto tone = Tone(hz);
        const auto steady = [&](const char* preset, bool on) {
            return bench::PlayProgramme(tone, {{bench::FactoryLoad(preset), Operate(on)}}, kChunk);
        };
        const auto run =
            Switched(tone, s.from, s.operate, s.to, s.loadAfter, double{kSwitchFrame} / bench::kProbeRateHz);
        ASSERT_TRUE(run.answered);
        const auto processed = bench::Quieter(steady(s.from, true), steady(s.to, true));
        EXPECT_LT(bench::DeepestDip(run, processed, steady(s.from, false), kFadeSeconds), 6) << hz << " Hz";
    }
}

struct RestLoad {
    const char* from;      ///< on air until the switch to bypass
    const char* to;        ///< loaded while the switch rests in bypass
    double quieterDb = 0;  ///< how much quieter the talker is from the switch back on
    double louderDb = 0;   ///< how much louder the talker is from `louderFrom` to half a second into the rest
    double louderFrom = 0;
};

class BypassLoadAtRest : public testing::TestWithParam<RestLoad> {};

// A preset loaded while the switch rests in full bypass comes in, once processing is back on, where it would stand on
// this programme: from half a second after the switch on, within the bounds of a load on air of the new preset's own
// run, 3 dB over and 4 dB under, not at the gains the old preset left, also where a quieter talker follows the rest.
TEST_P(BypassLoadAtRest, ComesBackWhereTheNewPresetStands) {
    constexpr double kOff = 2, kLoad = 3, kOn = 4.5, kSecondsAfter = 4;
    const RestLoad& load = GetParam();
    auto speech = Spoken(kOn + kSecondsAfter + 0.5);
    const auto quieter = static_cast<float>(std::pow(10, -load.quieterDb / 20));
    const auto louder = static_cast<float>(std::pow(10, load.louderDb / 20));
    for (auto at = static_cast<std::size_t>(2 * load.louderFrom * bench::kProbeRateHz);
         at < static_cast<std::size_t>(2 * (kOff + 0.5) * bench::kProbeRateHz); ++at) {
        speech[at] *= louder;
    }
    for (auto at = static_cast<std::size_t>(2 * kOn * bench::kProbeRateHz); at < speech.size(); ++at) {
        speech[at] *= quieter;
    }
    const auto at = [](double seconds) { return static_cast<int>(seconds * bench::kProbeRateHz); };
    const auto own = bench::PlayProgramme(speech, {{bench::FactoryLoad(load.to)}}, 64);
    const auto run = bench::PlayProgramme(
        speech,
        {{bench::FactoryLoad(load.from)},
         {{at(kOff), Operate(false)}, {at(kLoad), bench::FactoryLoad(load.to)}, {at(kOn), Operate(true)}},
         false,
         false,
         {},
         2},
        64);
    ASSERT_TRUE(run.answered);
    const auto straying = bench::AgainstRun(run, own, 0.5, kSecondsAfter);
    EXPECT_LT(straying.over, 3);
    EXPECT_LT(straying.under, 4);
}

// Both ways between presets whose gains lie far apart on speech: left at the old gains, the first came back 16 dB
// under its own run. Then the same and four more with a talker 10 dB quieter from the switch back on: with the stages
// carried from where the old preset stopped and caught up only as processing came back, they came in 5 to 11 dB loud.
const RestLoad kRestLoads[] = {
    {"TZ II - NW16 - Deep", "Vexmor - Classical Purist (6B Only)"},
    {"Vexmor - Classical Purist (6B Only)", "TZ II - NW16 - Deep"},
    {"Vexmor - Classical Purist (6B Only)", "TZ II - NW16 - Deep", 10},
    {"TZ III - 3x6 - Classical Soft", "TZ III - 3x6 - HF V3", 10},
    {"Vexmor - Plutonic! 4", "TZ II - NW 19 - Jazz Exp Thunder 1", 10},
    {"Vexmor - Natural", "TZ II - NW 19 - Metal 1", 10},
    {"Vexmor - Country Soft", "TZ IV - 3x6 - Revelation - Jazz 1", 10},
    // A talker 10 dB louder until half a second into the rest: the heavy law of the new preset's own run was still
    // letting go of those words when processing came back, and the new bands, carried from light ones that had let
    // go of them already, came back 3.6 to 4.6 dB over it.
    {"Vexmor - Plutonic! 4", "TZ II - NW 19 - Jazz Exp Thunder 1", 0, 10},
    {"Vexmor - Plutonic! 4", "TZ II - NW 19 - Jazz Exp Thunder 1", 10, 10},
    {"Vexmor - Plutonic! 4", "TZ II - NW 19 - Jazz Exp Thunder 1", 10, 10, 1.5},
    // The same louder talker into heavy bands from ones so light that their gains say little of the level: carried,
    // the new bands came back 3.8 to 4.2 dB over their own run, which had pressed deep on those words and was
    // letting go; they read the end of the programme themselves before processing comes back.
    {"Vexmor - Classical Purist (6B Only)", "TZ II - NW16 - Deep", 0, 10},
    {"Vexmor - Classical Purist (6B Only)", "TZ II - NW16 - Deep", 10, 10},
};

INSTANTIATE_TEST_SUITE_P(Loads, BypassLoadAtRest, testing::ValuesIn(kRestLoads),
                         [](const auto& info) { return "Load" + std::to_string(info.index); });

struct BackAfterRestLoad {
    const char* from;  ///< on air until the switch to bypass
    const char* to;    ///< loaded while the switch rests in bypass
    double onAfter;    ///< seconds from the load to the switch back on
    int chunk;
};

class BypassBackAfterALoadAtRest : public testing::TestWithParam<BackAfterRestLoad> {};

// Processing switched back on while a preset loaded at rest still reads the programme is heard once that reading
// ends, within the switch's usual wait and fade: nobody hears the new sound settle or fade in against the old one
// there, and waiting for all of that kept processing away up to a third of a second longer.
TEST_P(BypassBackAfterALoadAtRest, IsHeardSoonAfterTheReading) {
    constexpr double kOff = 10, kLoad = 12.5, kSeconds = 15;
    // The reading of the twelve seconds kept, the bands' reading after it, the switch's 40 ms come-in and 100 ms
    // measure, and the first 50 ms of its fade, in which the level moves by a decibel.
    constexpr double kReadingSeconds = 0.95, kBypassInSeconds = 0.2;
    const BackAfterRestLoad& load = GetParam();
    const auto speech = Spoken(kSeconds);
    const auto at = [](double seconds) { return static_cast<int>(seconds * bench::kProbeRateHz); };
    const auto play = [&](bool backOn) {
        std::vector<bench::TimedCommand> timed{{at(kOff), Operate(false)}, {at(kLoad), bench::FactoryLoad(load.to)}};
        if (backOn) timed.push_back({at(kLoad + load.onAfter), Operate(true)});
        return bench::PlayProgramme(speech, {{bench::FactoryLoad(load.from)}, timed}, load.chunk);
    };
    const auto resting = play(false);
    const auto back = play(true);
    ASSERT_TRUE(back.answered);
    EXPECT_EQ(back.latencyFrames, resting.latencyFrames);
    // The first 5 ms window, from the switch back on, where the output leaves the unprocessed signal.
    const auto first = static_cast<std::size_t>(at(kLoad + load.onAfter) / (bench::kProbeRateHz / 200));
    std::size_t heard = first;
    while (heard < back.shortLevel.size() &&
           (std::max(back.shortLevel[heard], resting.shortLevel[heard]) < bench::kAudibleDbfs ||
            std::abs(back.shortLevel[heard] - resting.shortLevel[heard]) < 1)) {
        ++heard;
    }
    const double after = static_cast<double>(heard) / 200 - kLoad;
    EXPECT_LT(after, std::max(kReadingSeconds, load.onAfter) + kBypassInSeconds)
        << "heard " << after << " s after the load";
}

// Back on at once, in the new AGC's reading, in the bands' reading after it, and just after both, at the chunk sizes a
// host may use, into a preset whose bands read the end of the programme again and into one on the same levellers.
const BackAfterRestLoad kBacksAfterRestLoads[] = {
    {"Vexmor - Classical Purist (6B Only)", "TZ II - NW16 - Deep", 0.05, 64},
    {"Vexmor - Classical Purist (6B Only)", "TZ II - NW16 - Deep", 0.5, 64},
    {"Vexmor - Classical Purist (6B Only)", "TZ II - NW16 - Deep", 0.8, 256},
    {"Vexmor - Classical Purist (6B Only)", "TZ II - NW16 - Deep", 1, 32},
    {"Vexmor - Natural", "Vexmor - Rock", 0.05, 64},
    {"Vexmor - Natural", "Vexmor - Natural", 0.05, 256},
};

INSTANTIATE_TEST_SUITE_P(Loads, BypassBackAfterALoadAtRest, testing::ValuesIn(kBacksAfterRestLoads),
                         [](const auto& info) { return "Back" + std::to_string(info.index); });

constexpr char kShortPath[] = "TZ II - NW16 - Natural";
constexpr char kLongPath[] = "Vexmor - Classical Purist (6B Only)";

const Switch kSwitches[] = {
    {"Vexmor - Natural", nullptr, false},
    {"Vexmor - Natural", nullptr, true},
    {kShortPath, kLongPath, false},
    {kShortPath, kLongPath, true},
    {kLongPath, kShortPath, false},
    {kLongPath, kShortPath, true},
    {"Vexmor - Natural", nullptr, false, 0, true},
    {kShortPath, kLongPath, false, 0, true},
};

// Into the switch's wait (100 ms out, 140 ms in) and into its fade, both ways between a short path and a long one
const Switch kLoadsInTheSwitch[] = {
    {kShortPath, kLongPath, false, 0.05}, {kShortPath, kLongPath, false, 0.15}, {kShortPath, kLongPath, false, 0.25},
    {kShortPath, kLongPath, true, 0.15},  {kShortPath, kLongPath, true, 0.25},  {kLongPath, kShortPath, false, 0.15},
    {kLongPath, kShortPath, true, 0.15},
};

std::string SwitchName(const testing::TestParamInfo<Switch>& info) {
    const Switch& s = info.param;
    return std::string(s.operate ? "On" : "Off") + (s.to ? "WithLoad" : "") + (s.bass ? "OverBass" : "") +
           (s.loadAfter > 0 ? std::to_string(static_cast<int>(s.loadAfter * 1000 + 0.5)) + "msLater" : "") +
           std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Switches, BypassOnProgramme, testing::ValuesIn(kSwitches), SwitchName);
INSTANTIATE_TEST_SUITE_P(LoadsInTheSwitch, BypassOnProgramme, testing::ValuesIn(kLoadsInTheSwitch), SwitchName);
INSTANTIATE_TEST_SUITE_P(LoadsInTheSwitch, BypassLoadInTheSwitch, testing::ValuesIn(kLoadsInTheSwitch), SwitchName);

}  // namespace
}  // namespace vantik
