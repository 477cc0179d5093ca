#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "change_probe.h"
#include "programme_probe.h"
#include "sanitized_rows.h"

// What a listener hears when the operator changes the sound: a steady tone through the whole instance, one command,
// and the output after it against the steady output around it.

namespace vantik {
namespace {

using bench::Change;
using bench::FactoryLoad;
using bench::ImportInMode;
using bench::ImportLongestLookaheads;
using bench::SetCommand;

struct Row {
    Change change;
    int chunkFrames = 0;
};

Change Set(const std::string& path, const std::string& from, const std::string& to) {
    return {path + " " + to, {SetCommand(path, from)}, SetCommand(path, to)};
}

Change Load(const std::string& from, const std::string& to) {
    return {"factoryload " + to + " from " + from, {FactoryLoad(from)}, FactoryLoad(to)};
}

/// The six-band processor switched alone, so that the section rests while it is off, on programme with a side signal
/// that the side limiter removes at rest: the section's fade must run between its bands and its rest.
Change AloneOnStereo(const std::string& from, const std::string& to) {
    return {"preset.bandprocess.on " + to + " alone on stereo programme",
            {SetCommand("preset.bandexp.on", "false"), SetCommand("preset.bandlook.on", "false"),
             SetCommand("preset.stereofx.lim_threshold", "[100,100,100,100,100,100]"),
             SetCommand("preset.bandprocess.on", from)},
            SetCommand("preset.bandprocess.on", to),
            "",
            {.secondHz = 1000, .secondLeftOnly = true}};
}

/// A narrow bell boosted beside the tone, opened from Q 60 to 3.1 a step of 9 % every chunk, as fast as a client may
/// send them: the level at the tone rises by some 6 dB as the bell widens, and it may rise no faster than the limiters
/// after it follow.
Change NarrowBellOpened() {
    const auto widthOf = [](double q) {
        return SetCommand("preset.parameq.eq_Q", "[" + std::to_string(q) + ",1,1,1]");
    };
    Change change{"a narrow bell opened beside the tone a step every chunk",
                  {FactoryLoad("Vexmor - Natural"), SetCommand("preset.parameq.on", "true"),
                   SetCommand("preset.parameq.eq_on", "[true,true,true,true]"),
                   SetCommand("preset.parameq.eq_freq", "[446,100,2000,12000]"),
                   SetCommand("preset.parameq.eq_gain", "[12,0,0,0]"), SetCommand("preset.parameq.eq_Q", "[60,1,1,1]")},
                  widthOf(60 / 1.09)};
    for (double q = 60 / 1.09 / 1.09; q > 3.1; q /= 1.09) change.stairs.push_back(widthOf(q));
    change.stairs.push_back(widthOf(3.1));
    return change;
}

const Change kChanges[] = {
    // Stage switches, both ways
    Set("preset.setup.agc_usewide", "false", "true"),
    Set("preset.setup.agc_usewide", "true", "false"),
    Set("preset.agc.on", "true", "false"),
    Set("preset.agc.on", "false", "true"),
    Set("preset.tonefx.on", "true", "false"),
    Set("preset.tonefx.on", "false", "true"),
    Set("preset.bandprocess.on", "true", "false"),
    Set("preset.bandprocess.on", "false", "true"),
    AloneOnStereo("true", "false"),
    AloneOnStereo("false", "true"),
    Set("preset.bandlim.on", "true", "false"),
    Set("preset.bandlim.on", "false", "true"),
    Set("preset.bassclip.on", "false", "true"),
    Set("preset.bassclip.on", "true", "false"),
    Set("preset.tonefx.eq_gain", "[0,0,0,0]", "[0,0,2,0]"),
    NarrowBellOpened(),
    Set("settings.r128.on", "true", "false"),
    // Edits that were always clean
    Set("preset.stereofx.on", "true", "false"),
    Set("settings.gain.out", "0", "-3"),
    Set("settings.general.operate", "true", "false"),
    // The first switch to processing after a start in full bypass
    Set("settings.general.operate", "false", "true"),
    // A stage that comes back from rest, where its gains stood still or never moved: an AGC that took 18 dB off
    // a louder input before it went off, and a look-ahead that has never run
    {"AGC back after the input fell",
     {SetCommand("preset.agc.attack", "[100,100]"), SetCommand("preset.agc.release", "[15,15]"),
      SetCommand("settings.gain.in", "18")},
     SetCommand("preset.agc.on", "true"),
     "",
     {},
     R"({"set":{"preset":{"agc":{"on":false}},"settings":{"gain":{"in":0}}}})"},
    {"look-ahead on in mode TZ II",
     {ImportInMode("TZ II", R"(,"bandlook":{"on":false})"), R"({"load":"Mode"})"},
     SetCommand("preset.bandlook.on", "true"),
     "",
     {.secondHz = 1000}},
    // A look-ahead switched off fades into a dry side of the same delay, else the two comb the tone away
    {"look-ahead off in mode TZ II",
     {ImportInMode("TZ II", R"(,"bandlook":{"on":true})"), R"({"load":"Mode"})"},
     SetCommand("preset.bandlook.on", "false")},
    // The six-band section at rest holds the signal back as far as the look-ahead says, and fades against that
    {"six-band processor alone on in mode TZ II",
     {ImportInMode("TZ II", R"(,"bandexp":{"on":false},"bandlook":{"on":false},"bandprocess":{"on":false})"),
      R"({"load":"Mode"})"},
     SetCommand("preset.bandprocess.on", "true")},
    // A client cannot set a preset's mode, so it comes with a stored preset: the default one in another mode
    {"mode TZ III", {ImportInMode("TZ III", "")}, R"({"load":"Mode"})"},
    // A six-band look-ahead that the mode brings starts at unity gain and falls at its own attack of 50 dB/s
    {"mode TZ II with the look-ahead",
     {ImportInMode("TZ II", R"(,"bandexp":{"on":true},"bandlook":{"on":true})")},
     R"({"load":"Mode"})"},
    {"back from mode TZ II",
     {ImportInMode("TZ II", ""), R"({"load":"Mode"})"},
     R"({"factoryload":"Vexmor - Natural"})"},
    // The same switch by the other roads of an edit
    {"undo of a switch", {SetCommand("preset.agc.on", "false")}, R"({"undo":null})"},
    {"redo of a switch", {SetCommand("preset.agc.on", "false"), R"({"undo":null})"}, R"({"redo":null})"},
    // A new preset on air: the worst loads between factory presets, and the other roads
    Load("TZ II - NW 19 - Natural", "Vexmor - Natural"),
    Load("TZ II - NW16 - Deep & Loud", "TZ II - NW16 - Classical"),
    Load("Vexmor - Natural", "TZ II - NW16 - Deep"),
    Load("Vexmor - Natural", "Vexmor - AC Loud"),
    // Filters whose phase at the tone differs by about half its period from what their delays say
    Load("Vexmor - Natural", "TZ II - NW 19 - Country 2"),
    Load("TZ III - 2x6 - BASE - HF V3", "Vexmor - Natural"),
    // The new AGC settles and meanwhile drives the six-band look-ahead, with its slow release, into the new sound
    Load("Vexmor - Natural", "TZ III - 3x6 - Beautiful 1"),
    // Gains that the old preset held down further than the new one wants, coming back at the new one's slow release
    Load("Vexmor - Plutonic! 1", "Vexmor - Natural"),
    Load("Vexmor - Natural", "TZ II - NW16 - Classical Purist"),
    // A new sound in another mode that reaches its level only some 90 ms in
    Load("Vexmor - Plutonic! 4", "TZ III - 3x6 - Classical Soft"),
    // The delay changes by 19 ms: both look-aheads at their longest, the six-band one cold at first, to and from a
    // preset with the six-band one off and the final one short
    {"load of the longest look-aheads",
     {FactoryLoad("TZ II - NW16 - Deep"), ImportLongestLookaheads()},
     R"({"load":"Mode"})"},
    {"load from the longest look-aheads",
     {ImportLongestLookaheads(), R"({"load":"Mode"})"},
     FactoryLoad("TZ II - NW16 - Deep")},
    {"load of a stored preset",
     {FactoryLoad("TZ II - NW16 - Deep"), R"({"save":"Stored"})", FactoryLoad("Vexmor - Natural")},
     R"({"load":"Stored"})"},
    {"a load while another one fades",
     {FactoryLoad("Vexmor - Natural")},
     FactoryLoad("TZ II - NW16 - Deep & Loud"),
     FactoryLoad("TZ II - NW16 - Classical")},
    {"new from a factory preset",
     {FactoryLoad("Vexmor - Natural")},
     R"({"new":{"name":"New","factory":"TZ II - NW16 - Deep"}})"},
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    std::size_t row = 0;
    for (const int chunkFrames : {32, 256}) {
        for (const Change& change : kChanges) {
            if (RunsInThisBuild(row++)) rows.push_back({change, chunkFrames});
        }
    }
    return rows;
}

class ChangesOnAir : public testing::TestWithParam<Row> {};

TEST_P(ChangesOnAir, NeitherClickNorDip) {
    const Row& row = GetParam();
    const bench::ChangeSound sound = bench::MeasureChangeAgainstItsOwn(row.change, row.chunkFrames);
    EXPECT_TRUE(sound.answered);
    EXPECT_TRUE(sound.ResidueClean()) << "above 6 kHz " << sound.residue << " dBFS after the change, against "
                                      << sound.residueBefore << " before and " << sound.residueAfter << " after";
    EXPECT_TRUE(sound.LevelClean()) << "down to " << sound.lowestLevel << " dBFS, from " << sound.levelBefore
                                    << " before and " << sound.levelAfter << " after";
}

INSTANTIATE_TEST_SUITE_P(Table, ChangesOnAir, testing::ValuesIn(Rows()), [](const auto& info) {
    std::string name;
    for (const char c : info.param.change.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name + "_chunk" + std::to_string(info.param.chunkFrames);
});

/// A load between two factory presets whose filters hold the sound back further than their delays say, on a 700 Hz
/// tone with the right channel inverted: the tone has no L+R, so only a search that matches each channel with its own
/// finds where the two sounds meet. Met where the delays say, or by L+R alone, the fade combs the tone away by 7.5 to
/// 15.2 dB.
struct AntiPhaseLoad {
    const char* from;
    const char* to;
};

class LoadInAntiPhase : public testing::TestWithParam<AntiPhaseLoad> {};

TEST_P(LoadInAntiPhase, MeetsOnBothChannels) {
    constexpr int kChunk = 64;
    constexpr double kSeconds = 6;
    constexpr int kLoadFrame = 4 * bench::kProbeRateHz;
    std::vector<float> tone(static_cast<std::size_t>(2 * kSeconds * bench::kProbeRateHz));
    for (std::size_t frame = 0; 2 * frame < tone.size(); ++frame) {
        const auto sample =
            static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 700 * frame / bench::kProbeRateHz));
        tone[2 * frame] = sample;
        tone[2 * frame + 1] = -sample;
    }
    const AntiPhaseLoad& load = GetParam();
    const auto first = bench::PlayProgramme(tone, {{FactoryLoad(load.from)}}, kChunk);
    const auto second = bench::PlayProgramme(tone, {{FactoryLoad(load.to)}}, kChunk);
    const auto loaded =
        bench::PlayProgramme(tone, {{FactoryLoad(load.from)}, {{kLoadFrame, FactoryLoad(load.to)}}}, kChunk);
    EXPECT_TRUE(loaded.answered);
    EXPECT_LT(bench::DeepestDip(loaded, first, second, 1), 6);
}

const AntiPhaseLoad kAntiPhaseLoads[] = {
    {"TZ II - NW16 - Natural", "TZ II - NW 19 - Jazz Hot v2"},
    {"TZ III - 3x6 - HF V3", "TZ II - NW 19 - Metal 1 (2B AGC)"},
    {"Vexmor - Classical Purist (6B Only)", "TZ II - NW 19 - Country 2"},
    {"Vexmor - Natural", "TZ II - NW 19 - Metal 1"},
};

INSTANTIATE_TEST_SUITE_P(Loads, LoadInAntiPhase, testing::ValuesIn(kAntiPhaseLoads),
                         [](const auto& info) { return "Load" + std::to_string(info.index); });

}  // namespace
}  // namespace vantik
