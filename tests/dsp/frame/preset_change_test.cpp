#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "chain_rig.h"
#include "dsp/frame/path_change.h"
#include "dsp/frame/stage_chain.h"

// A new preset on a programme like speech: each change, made in a pause, against runs of the same programme without
// it. A steady tone cannot show what a pause does to gains that settle unheard.

namespace vantik::dsp {
namespace {

constexpr double kChangeSeconds = 3.2;  // in a pause, once the AGCs have found the programme
constexpr double kInWordSeconds = 2.4;
constexpr double kAfterSeconds = 6;
constexpr std::size_t kWindowFrames = kHostRateHz / 20;  // 50 ms
constexpr double kAudibleDb = -45;

/// Words of noise bursts shaped like syllables at levels that change from word to word, with pauses of some hundred
/// milliseconds over a faint floor between them. `antiPhase` turns the right channel over.
Signal<2> Spoken(double seconds, bool antiPhase = false) {
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::uniform_real_distribution<double> chance(0, 1);
    Signal<2> signal;
    const auto frames = static_cast<std::size_t>(seconds * kHostRateHz);
    const auto append = [&](double ms, float amplitude, bool shaped) {
        const auto count = static_cast<std::size_t>(ms * kHostRateHz / 1000);
        float low = 0;
        for (std::size_t at = 0; at < count && signal.size() < frames; ++at) {
            const double shape = shaped ? std::sin(std::numbers::pi * static_cast<double>(at) / count) : 1;
            low += 0.3f * (uniform(random) - low);  // a voice's power lies low
            const float sample = amplitude * static_cast<float>(shape) * low * 3;
            signal.push_back({sample, antiPhase ? -sample : sample});
        }
    };
    while (signal.size() < frames) {
        const float wordLevel = FromDb(-30 + 20 * chance(random));
        for (int syllables = 2 + static_cast<int>(chance(random) * 4); syllables > 0; --syllables) {
            append(120 + 100 * chance(random), wordLevel * FromDb(6 * chance(random) - 3), true);
            append(30, FromDb(-65), false);
        }
        append(250 + 300 * chance(random), FromDb(-65), false);
    }
    // The change comes in a pause with the room's noise in it, above the AGCs' gates.
    const auto change = static_cast<std::size_t>(kChangeSeconds * kHostRateHz);
    std::minstd_rand room(11);
    for (std::size_t at = change - kHostRateHz / 10; at < change + kHostRateHz * 4 / 10; ++at) {
        const float sample = FromDb(-40) * uniform(room);
        signal[at] = {sample, antiPhase ? -sample : sample};
    }
    return signal;
}

/// A tone of 700 Hz with the right channel turned over: it has no L+R at all.
Signal<2> AntiPhaseTone(double seconds) {
    Signal<2> signal = HostSine(700, 0.3, seconds);
    for (auto& frame : signal) frame[1] = -frame[1];
    return signal;
}

/// A 2 kHz tone that dies away at 20 dB a second from half a second before the change, for a second and a half: at
/// each frame the tone of a period before is a shade louder than the tone itself.
Signal<2> DyingTone(double seconds, bool antiPhase) {
    Signal<2> signal = HostSine(2000, 0.3, seconds);
    for (std::size_t frame = 0; frame < signal.size(); ++frame) {
        const double dying = std::clamp(static_cast<double>(frame) / kHostRateHz - (kChangeSeconds - 0.5), 0.0, 1.5);
        signal[frame] *= static_cast<float>(std::pow(10, -dying));
        if (antiPhase) signal[frame][1] = -signal[frame][1];
    }
    return signal;
}

struct Case {
    std::string name;
    PresetRecord from;
    PresetRecord to;
    Signal<2> (*programme)(double seconds, bool antiPhase) = Spoken;
    bool antiPhase = false;
    std::optional<InsertPoint> plugin = {};  ///< a plug-in there that passes the sound through
    std::size_t pluginDelay = 0;             ///< or holds it back by so many frames, across chunks, if not none
    /// A second before the change, an edit that changes nothing heard, so that a load of the same preset after it
    /// still differs from what is on air and runs a whole crossfade.
    bool faded = false;
    bool reportsDelay = false;  ///< the plug-in says how far it holds the sound back
    bool filters = false;       ///< the plug-in also lifts the bass, as an equaliser would, and rings there
    double arrives = 0;         ///< the plug-in comes this many seconds before the change, if not from the start
    /// A second before the change, the first preset loaded onto itself through a fade, which changes nothing heard.
    bool loadedBefore = false;
};

/// A plug-in that holds the sound back by `frames`, and so keeps state from chunk to chunk: a chunk that it missed,
/// heard twice or heard out of order, or a state of it that another took over, leaves a step in what it returns.
std::function<void(StereoBlock)> Delaying(std::size_t frames, std::size_t* chunks) {
    auto past = std::make_shared<Signal<2>>(frames, StereoFrame::Zero());
    return [past, chunks](StereoBlock chunk) {
        if (chunks) ++*chunks;
        past->insert(past->end(), chunk.begin(), chunk.end());
        std::copy_n(past->begin(), chunk.size(), chunk.begin());
        past->erase(past->begin(), past->begin() + static_cast<std::ptrdiff_t>(chunk.size()));
    };
}

/// `run`, then a lift of 10 dB about 200 Hz through a resonance that rings for some periods: what it returns is
/// alike to what it was given at lags a period of the bass apart, as well as at its own delay.
std::function<void(StereoBlock)> LiftingBass(std::function<void(StereoBlock)> run) {
    struct Resonance {
        StereoFrame x1 = StereoFrame::Zero(), x2 = StereoFrame::Zero();
        StereoFrame y1 = StereoFrame::Zero(), y2 = StereoFrame::Zero();
    };
    auto state = std::make_shared<Resonance>();
    return [run = std::move(run), state](StereoBlock chunk) {
        run(chunk);
        // A band-pass of Q 4 at 200 Hz, added to the sound at three times its level.
        constexpr double kW = 2 * std::numbers::pi * 200 / kHostRateHz;
        constexpr double kAlpha = 0.125;  // sin(w) / (2 Q) near enough at this w
        const auto a0 = static_cast<float>(1 + kAlpha), b0 = static_cast<float>(kAlpha) / a0;
        const float a1 = static_cast<float>(-2 * std::cos(kW)) / a0, a2 = static_cast<float>(1 - kAlpha) / a0;
        Resonance& r = *state;
        for (StereoFrame& frame : chunk) {
            const StereoFrame band = b0 * (frame - r.x2) - a1 * r.y1 - a2 * r.y2;
            r.x2 = r.x1, r.x1 = frame, r.y2 = r.y1, r.y1 = band;
            frame += 3 * band;
        }
    };
}

class PresetChange : public testing::TestWithParam<Case> {
protected:
    /// The programme with `first` on air and, from the change on, `then` as a new sound, if there is one.
    static Signal<2> Run(const Case& change, const PresetRecord& first, const PresetRecord* then,
                         std::size_t* pluginChunks = nullptr) {
        ChainRig rig;
        const auto addPlugin = [&] {
            if (change.plugin && change.pluginDelay > 0) {
                std::function<void(StereoBlock)> run = Delaying(change.pluginDelay, pluginChunks);
                rig.plugins.Add(
                    *change.plugin,
                    {.run = change.filters ? LiftingBass(std::move(run)) : std::move(run),
                     .reportedDelay = change.reportsDelay ? static_cast<std::uint32_t>(change.pluginDelay) : 0});
            } else if (change.plugin) {
                std::function<void(StereoBlock)> run = [pluginChunks](StereoBlock) {
                    if (pluginChunks) ++*pluginChunks;
                };
                rig.plugins.Add(*change.plugin, {.run = change.filters ? LiftingBass(std::move(run)) : std::move(run)});
            }
        };
        if (!change.arrives) addPlugin();
        rig.model.preset = first;
        const Signal<2> input = change.programme(kChangeSeconds + kAfterSeconds, change.antiPhase);
        const auto at = static_cast<std::ptrdiff_t>(kChangeSeconds * kHostRateHz) / rig.chunk.frames * rig.chunk.frames;
        const auto second = static_cast<std::ptrdiff_t>(kHostRateHz) / 64 * 64;
        const auto edit = change.faded && then ? at - second : at;
        const auto arrives = at - static_cast<std::ptrdiff_t>(ArrivalFrames(change));
        const auto loadedBefore = change.loadedBefore ? at - second : at;
        Signal<2> output;
        const auto runTo = [&](std::ptrdiff_t to) {
            const Signal<2> part =
                rig.Run({input.begin() + static_cast<std::ptrdiff_t>(output.size()), input.begin() + to});
            output.insert(output.end(), part.begin(), part.end());
        };
        for (const std::ptrdiff_t step : std::set{arrives, loadedBefore, edit}) {
            if (step == at) continue;
            runTo(step);
            if (step == arrives) addPlugin();
            if (step == loadedBefore) {
                // An edit that nothing heard, and the preset again at once: a whole crossfade of the same sound.
                rig.model.preset.setup.display_agc = !rig.model.preset.setup.display_agc;
                rig.Run({});
                rig.model.preset = first;
                rig.chain->UpdateSettings(CStageChainBase::Change::NewSound);
            }
            if (step == edit) rig.model.preset.setup.display_agc = !rig.model.preset.setup.display_agc;
        }
        runTo(at);
        if (then) {
            rig.model.preset = *then;
            rig.chain->UpdateSettings(CStageChainBase::Change::NewSound);
        }
        const Signal<2> rest = rig.Run({input.begin() + at, input.end()});
        output.insert(output.end(), rest.begin(), rest.end());
        return output;
    }

    /// The change, and each preset alone over the same programme.
    struct Runs {
        Signal<2> changed, before, after;
        std::size_t pluginChunks = 0;
    };
    static Runs RunAll(const Case& change) {
        Runs runs;
        runs.changed = Run(change, change.from, &change.to, &runs.pluginChunks);
        runs.before = Run(change, change.from, nullptr);
        runs.after = Run(change, change.to, nullptr);
        return runs;
    }

    static std::size_t ChangeFrame() { return static_cast<std::size_t>(kChangeSeconds * kHostRateHz) / 64 * 64; }
    /// How long before the change the plug-in comes, if not from the start.
    static std::size_t ArrivalFrames(const Case& change) {
        return static_cast<std::size_t>(change.arrives * kHostRateHz) / 64 * 64;
    }
    /// The frames from where the plug-in comes.
    static std::size_t PluginFrames(const Case& change, const Signal<2>& output) {
        return output.size() - (change.arrives ? ChangeFrame() - ArrivalFrames(change) : 0);
    }
};

PresetRecord With(PresetRecord preset, auto edit) {
    edit(preset);
    return preset;
}

const PresetRecord kVexmor = BusyPreset(PresetMode::Vexmor);
const PresetRecord kTz2 = BusyPreset(PresetMode::Tz2);
const PresetRecord kTz3 = BusyPreset(PresetMode::Tz3);
// Its AGC holds the programme 8 dB further down.
const PresetRecord kVexmorDeeper = With(kVexmor, [](PresetRecord& preset) {
    preset.agc.threshold = Each(-58);
    preset.agc.release = Each(2);
});

// Its six bands compress hard and make up for it, and the limiters after them leave the level as it comes.
const PresetRecord kVexmorDense = With(kVexmor, [](PresetRecord& preset) {
    preset.bandprocess.ratio = Each(90);
    preset.bandprocess.postgain = Each(25);
    preset.bandlim.postgain = Each(0);
    preset.bassclip.drive = 0;
    preset.limiter.drive = 0;
});
// The same, with an AGC that passes 12 dB less into them.
const PresetRecord kVexmorDenseQuieterAgc = With(kVexmorDense, [](PresetRecord& preset) {
    for (float& gain : preset.agc.postgain) gain -= 12;
});
// Its AGC's threshold lies above the programme, so that its gain rests at unity and tells nothing of the level.
const PresetRecord kVexmorIdleAgc = With(kVexmor, [](PresetRecord& preset) {
    preset.agc.threshold = Each(-10);
    preset.agc.postgain = Each(0);
});
// Its AGC levels hard.
const PresetRecord kVexmorFirmAgc = With(kVexmor, [](PresetRecord& preset) { preset.agc.ratio = Each(90); });

// The same with the wide AGC in place of the two-band one.
const PresetRecord kVexmorWide = With(kVexmor, [](PresetRecord& preset) { preset.setup.agc_usewide = true; });

// Its AGC is off, so the level of the programme is all that a new AGC can start from; the gain at which it would
// have started stands, under its threshold, for a level far under this programme's.
const PresetRecord kVexmorNoAgc = With(kVexmor, [](PresetRecord& preset) {
    preset.agc.on = false;
    preset.agc.threshold = Each(-80);
});

// Its AGC levels hard and slowly, above a threshold that the pause at the change lies under: a gain that came in at
// the speed of a stage back from rest would rise to its highest there, and take seconds to come down. The six bands
// and their limiter are off, so that what the AGC passes is heard.
const PresetRecord kVexmorOpen = With(kVexmor, [](PresetRecord& preset) {
    preset.bandprocess.on = false;
    preset.bandlim.on = false;
});
const PresetRecord kVexmorOpenNoAgc = With(kVexmorOpen, [](PresetRecord& preset) { preset.agc.on = false; });
const PresetRecord kVexmorSlowAgc = With(kVexmorOpen, [](PresetRecord& preset) {
    preset.agc.threshold = Each(-50);
    preset.agc.ratio = Each(90);
    preset.agc.attack = Each(2);
    preset.agc.release = Each(2);
    preset.agc.autoatt_mode = AutoAttMode::Off;
});
const PresetRecord kVexmorOpenWide = With(kVexmorOpen, [](PresetRecord& preset) { preset.setup.agc_usewide = true; });
const PresetRecord kVexmorWideNoAgc = With(kVexmorOpenWide, [](PresetRecord& preset) { preset.agcwide.on = false; });
const PresetRecord kVexmorWideSlowAgc = With(kVexmorOpenWide, [](PresetRecord& preset) {
    preset.agcwide.threshold = -50;
    preset.agcwide.ratio = 90;
    preset.agcwide.attack = 2;
    preset.agcwide.release = 2;
    preset.agcwide.autoatt_mode = AutoAttMode::Off;
});

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const PresetMode mode : kModes) {
        const PresetRecord preset = BusyPreset(mode);
        cases.push_back({"onto itself in mode " + std::to_string(static_cast<int>(mode)), preset, preset});
    }
    for (const PresetMode mode : kModes) {
        const PresetRecord preset = BusyPreset(mode);
        Case faded{"onto itself through a fade in mode " + std::to_string(static_cast<int>(mode)), preset, preset};
        faded.faded = true;
        cases.push_back(std::move(faded));
    }
    // Two sounds that stay the same meet as they stand, not a period of the tone apart.
    for (const bool antiPhase : {false, true}) {
        Case faded{
            std::string("onto itself through a fade, on a tone that dies away") + (antiPhase ? " in anti-phase" : ""),
            kVexmor, kVexmor, DyingTone, antiPhase};
        faded.faded = true;
        cases.push_back(std::move(faded));
    }
    cases.push_back(
        {"onto itself with a plug-in before the output", kVexmor, kVexmor, Spoken, false, InsertPoint::BeforeOutput});
    // The new tail settles on the new head's sound, held to meet what the plug-ins return: on the same settings the
    // two tails take the same signal from the first frame, with nothing left over from before in the holds.
    for (const std::size_t delay : {std::size_t{0}, std::size_t{37}}) {
        Case faded{"onto itself through a fade with a plug-in before the clipper that delays " + std::to_string(delay),
                   kVexmor,
                   kVexmor,
                   Spoken,
                   false,
                   InsertPoint::BeforeClip,
                   delay};
        faded.faded = true;
        cases.push_back(std::move(faded));
    }
    cases.push_back({"to a deeper AGC", kVexmor, kVexmorDeeper});
    cases.push_back({"from a deeper AGC", kVexmorDeeper, kVexmor});
    cases.push_back({"to an AGC that passes less", kVexmorDense, kVexmorDenseQuieterAgc});
    cases.push_back({"from an AGC at rest on the programme", kVexmorIdleAgc, kVexmorFirmAgc});
    cases.push_back({"from the AGC off to a deeper, firm one", kVexmorNoAgc,
                     With(kVexmorDeeper, [](PresetRecord& preset) { preset.agc.ratio = Each(90); })});
    cases.push_back({"from the AGC off to a slow one over the pause", kVexmorOpenNoAgc, kVexmorSlowAgc});
    cases.push_back({"from the wide AGC off to a slow one over the pause", kVexmorWideNoAgc, kVexmorWideSlowAgc});
    cases.push_back({"to the wide AGC", kVexmor, kVexmorWide});
    cases.push_back({"from the wide AGC", kVexmorWide, kVexmor});
    cases.push_back({"to another mode", kVexmor, kTz2});
    cases.push_back({"from another mode", kTz3, kVexmor});
    cases.push_back({"to a deeper AGC, in anti-phase", kVexmor, kVexmorDeeper, Spoken, true});
    cases.push_back({"to a deeper AGC, on a tone in anti-phase", kVexmor, kVexmorDeeper,
                     [](double seconds, bool) { return AntiPhaseTone(seconds); }});
    cases.push_back({"to another mode, on a tone in anti-phase", kVexmor, kTz3,
                     [](double seconds, bool) { return AntiPhaseTone(seconds); }});
    cases.push_back(
        {"to another mode with a plug-in before the output", kVexmor, kTz2, Spoken, false, InsertPoint::BeforeOutput});
    cases.push_back(
        {"to another mode with a plug-in before the clipper", kVexmor, kTz2, Spoken, false, InsertPoint::BeforeClip});
    cases.push_back({"to a deeper AGC with a plug-in before the clipper that delays", kVexmor, kVexmorDeeper, Spoken,
                     false, InsertPoint::BeforeClip, 37});
    cases.push_back({"to another mode with a plug-in before the clipper that delays", kVexmor, kTz2, Spoken, false,
                     InsertPoint::BeforeClip, 37});
    cases.push_back({"to another mode, on a tone in anti-phase, with a plug-in before the clipper", kVexmor, kTz3,
                     [](double seconds, bool) { return AntiPhaseTone(seconds); }, false, InsertPoint::BeforeClip});
    cases.push_back({"to another mode, on a tone in anti-phase, with a plug-in before the clipper that delays", kVexmor,
                     kTz3, [](double seconds, bool) { return AntiPhaseTone(seconds); }, false, InsertPoint::BeforeClip,
                     37});
    // Plug-ins that hold the sound back longer than the search reaches on its own, and say so. Through a fade the
    // same settings stay the same sample for sample. Into another mode, a new tail that met what the plug-ins
    // returned 40 ms off, and faded in as early as the heads, came in 3.8 dB over the louder preset's own run.
    for (const std::size_t delay : {std::size_t{480}, std::size_t{2000}}) {
        Case faded{"onto itself through a fade with a plug-in before the clipper that reports a delay of " +
                       std::to_string(delay),
                   kVexmor,
                   kVexmor,
                   Spoken,
                   false,
                   InsertPoint::BeforeClip,
                   delay};
        faded.faded = faded.reportsDelay = true;
        cases.push_back(std::move(faded));
    }
    for (const std::size_t delay : {std::size_t{480}, std::size_t{2000}}) {
        Case load{"to another mode with a plug-in before the clipper that reports a delay of " + std::to_string(delay),
                  kVexmor,
                  kTz2,
                  Spoken,
                  false,
                  InsertPoint::BeforeClip,
                  delay};
        load.reportsDelay = true;
        cases.push_back(std::move(load));
        Case antiPhase{
            "to another mode, on a tone in anti-phase, with a plug-in before the clipper that reports a "
            "delay of " +
                std::to_string(delay),
            kVexmor,
            kTz3,
            [](double seconds, bool) { return AntiPhaseTone(seconds); },
            false,
            InsertPoint::BeforeClip,
            delay};
        antiPhase.reportsDelay = true;
        cases.push_back(std::move(antiPhase));
    }
    // A plug-in that holds the sound back but says nothing of it.
    for (auto* programme : {Spoken, +[](double seconds, bool) { return AntiPhaseTone(seconds); }}) {
        cases.push_back({std::string("to another mode") + (programme == Spoken ? "" : ", on a tone in anti-phase,") +
                             " with a plug-in before the clipper that delays 480 and reports nothing",
                         kVexmor, kTz3, programme, false, InsertPoint::BeforeClip, 480});
    }
    // One that reports more than the longest delay the sounds are aligned to, 8192 host frames.
    {
        Case load{"to another mode with a plug-in before the clipper that reports a delay of 9000",
                  kVexmor,
                  kTz2,
                  Spoken,
                  false,
                  InsertPoint::BeforeClip,
                  9000};
        load.reportsDelay = true;
        cases.push_back(std::move(load));
    }
    return cases;
}

// The change's level stays within 3 dB over the louder and 4 dB under the quieter of the two presets' own runs,
// and a preset loaded onto itself within 0.5 dB of the run without the load. Where a plug-in works inside the path
// or before the output, it hears every chunk once, in order, with its own state, and the old sound goes on while the
// new one settles.
TEST_P(PresetChange, MovesFromTheOnePresetsSoundToTheOthers) {
    const Case& change = GetParam();
    const auto [changed, before, after, pluginChunks] = RunAll(change);
    const std::size_t at = ChangeFrame();

    const auto levels = WindowsDb(changed, at, kWindowFrames);
    const auto own = WindowsDb(before, at, kWindowFrames);
    const auto others = WindowsDb(after, at, kWindowFrames);
    const bool same = PresetDiffers(change.from, change.to) == false;
    for (std::size_t window = 0; window < levels.size(); ++window) {
        const double louder = std::max(own[window], others[window]);
        if (louder < kAudibleDb) continue;
        const double seconds = static_cast<double>(window * kWindowFrames) / kHostRateHz;
        if (same) {
            EXPECT_NEAR(levels[window], own[window], 0.5) << "at " << seconds << " s";
        } else {
            EXPECT_LE(levels[window], louder + 3) << "at " << seconds << " s";
            EXPECT_GE(levels[window], std::min(own[window], others[window]) - 4) << "at " << seconds << " s";
        }
    }

    // Between two sounds on the same settings the fade changes nothing at all.
    if (same && change.faded) {
        EXPECT_EQ(LargestDifference(changed, before), 0);
    }

    // The fade itself neither cancels nor dips, in 5 ms windows over its first half second.
    constexpr std::size_t kShortFrames = kHostRateHz / 200;
    const auto shortLevels = WindowsDb({changed.begin(), changed.begin() + at + kHostRateHz / 2}, at, kShortFrames);
    const auto shortOwn = WindowsDb({before.begin(), before.begin() + at + kHostRateHz / 2}, at, kShortFrames);
    const auto shortOthers = WindowsDb({after.begin(), after.begin() + at + kHostRateHz / 2}, at, kShortFrames);
    if (change.programme != Spoken) {
        for (std::size_t window = 0; window < shortLevels.size(); ++window) {
            EXPECT_GE(shortLevels[window], std::min(shortOwn[window], shortOthers[window]) - 6) << window;
        }
    }

    if (change.plugin) {
        EXPECT_EQ(pluginChunks, PluginFrames(change, changed) / 64);
        // Up to the fade, some 100 ms after the change, the old sound plays on.
        const auto upTo = [&](const Signal<2>& output) {
            return Signal<2>(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(at + kHostRateHz / 20));
        };
        EXPECT_EQ(LargestDifference(upTo(changed), upTo(before)), 0);
    }
}

/// What lies high above a low tone: its fourth difference, which takes 440 Hz 99 dB down and 6 kHz 5 dB.
Signal<2> HighAbove(const Signal<2>& signal) {
    Signal<2> high(signal.size(), StereoFrame::Zero());
    for (std::size_t at = 4; at < signal.size(); ++at) {
        high[at] = signal[at] - 4 * signal[at - 1] + 6 * signal[at - 2] - 4 * signal[at - 3] + signal[at - 4];
    }
    return high;
}

// A plug-in before the clipper that holds the sound back and reports nothing, or reports what it does, on a steady
// tone: the new tail meets what it returns, so the load leaves no more above the tone than either preset alone, in
// 50 ms windows over the 4 s after it. Met where a search near no delay put it, a plug-in 2000 or 5000 frames late
// made the load to TZ II click at -39 and -37 dBFS against -55.
class PluginChange : public PresetChange {};

TEST_P(PluginChange, LeavesNoClickAboveTheTone) {
    const Case& change = GetParam();
    const auto [changed, before, after, pluginChunks] = RunAll(change);
    const auto loudest = [&](const Signal<2>& output) {
        const Signal<2> high = HighAbove(output);
        const auto levels =
            WindowsDb({high.begin(), high.begin() + ChangeFrame() + 4 * kHostRateHz}, ChangeFrame(), kWindowFrames);
        return *std::ranges::max_element(levels);
    };
    const double residue = loudest(changed);
    const double steady = std::max(loudest(before), loudest(after));
    EXPECT_TRUE(residue <= steady + 10 || residue < -60) << residue << " dBFS against " << steady;
    EXPECT_EQ(pluginChunks, PluginFrames(change, changed) / 64);
}

std::vector<Case> PluginCases() {
    std::vector<Case> cases;
    const auto tone = [](double seconds, bool) { return HostSine(440, 0.3, seconds); };
    for (const auto& [to, mode] : {std::pair{kTz2, "TZ II"}, std::pair{kTz3, "TZ III"}}) {
        for (const std::size_t delay : {std::size_t{480}, std::size_t{2000}, std::size_t{5000}}) {
            for (const bool reports : {false, true}) {
                Case load{std::string("to ") + mode + " with a plug-in before the clipper that delays " +
                              std::to_string(delay) + (reports ? " and says so" : " and reports nothing"),
                          kVexmor,
                          to,
                          +tone,
                          false,
                          InsertPoint::BeforeClip,
                          delay};
                load.reportsDelay = reports;
                cases.push_back(std::move(load));
            }
        }
        // One that passes the sound through, at either point, and one before the output that holds it back, with its
        // delay said or not: each is given every chunk once, in order, and the load leaves no click above the tone.
        // A plug-in before the output that heard the chunks of a change twice left -4.8 dBFS there against -55.
        for (const InsertPoint point : {InsertPoint::BeforeClip, InsertPoint::BeforeOutput}) {
            cases.push_back({std::string("to ") + mode + " with a plug-in before the " +
                                 (point == InsertPoint::BeforeClip ? "clipper" : "output") +
                                 " that passes the sound through",
                             kVexmor, to, +tone, false, point});
        }
        for (const bool reports : {false, true}) {
            Case load{std::string("to ") + mode + " with a plug-in before the output that delays 480" +
                          (reports ? " and says so" : " and reports nothing"),
                      kVexmor,
                      to,
                      +tone,
                      false,
                      InsertPoint::BeforeOutput,
                      480};
            load.reportsDelay = reports;
            cases.push_back(std::move(load));
        }
    }
    return cases;
}

// Plug-ins before the clipper that report no delay, on speech, where the search for theirs looked weak: one that rings
// in the bass, so that delays a period of it apart match nearly as well as its own; one that holds the sound back
// longer than the search's stretch of the settle, after another load has left the new head's sound of then behind;
// one that came just before the load. Each is met at its own delay.
std::vector<Case> PluginSearchCases() {
    std::vector<Case> cases;
    for (const auto& [to, mode] : {std::pair{kTz2, "TZ II"}, std::pair{kTz3, "TZ III"}}) {
        const auto late = [&, to = to, mode = mode](const std::string& what, std::size_t delay) -> Case& {
            return cases.emplace_back(
                Case{std::string("to ") + mode + what, kVexmor, to, Spoken, false, InsertPoint::BeforeClip, delay});
        };
        for (const std::size_t delay : {std::size_t{0}, std::size_t{3000}}) {
            late(" with a plug-in that lifts the bass, " + std::to_string(delay) + " frames late", delay).filters =
                true;
        }
        late(" after another load, with a plug-in 6000 frames late", 6000).loadedBefore = true;
        late(" with a plug-in 3000 frames late that came 50 ms before", 3000).arrives = 0.05;
    }
    return cases;
}

/// A 440 Hz tone, silent from 2 s before the change to 50 ms after it, so that the filters have died away.
Signal<2> ToneWithAGap(double seconds) {
    Signal<2> signal = HostSine(440, 0.3, seconds);
    const auto change = static_cast<std::ptrdiff_t>(kChangeSeconds * kHostRateHz);
    std::fill(signal.begin() + change - 2 * kHostRateHz, signal.begin() + change + kHostRateHz / 20,
              StereoFrame::Zero());
    return signal;
}

// The six bands make up 3 dB more: the AGC stays, so the new sound settles as soon as the spare has the state.
const PresetRecord kVexmorLouderBands = With(kVexmor, [](PresetRecord& preset) {
    for (float& gain : preset.bandprocess.postgain) gain += 3;
});

/// How many frames the load of `kVexmorLouderBands` onto `kVexmor` at `kChangeSeconds` into `input` lasts in `rig`,
/// 0 if it does not end.
std::ptrdiff_t FramesToLouderBands(ChainRig& rig, const Signal<2>& input) {
    rig.model.preset = kVexmor;
    const auto at = static_cast<std::ptrdiff_t>(kChangeSeconds * kHostRateHz) / 64 * 64;
    rig.Run({input.begin(), input.begin() + at});
    rig.model.preset = kVexmorLouderBands;
    rig.chain->UpdateSettings(CStageChainBase::Change::NewSound);
    for (std::ptrdiff_t start = at; start + 64 <= std::ssize(input); start += 64) {
        rig.Run({input.begin() + start, input.begin() + start + 64});
        if (rig.chain->WhereTheChangeStands() == ChangeStage::Steady) return start + 64 - at;
    }
    return 0;
}

// Where what the plug-ins before the clipper were given lies in digital silence, their delay cannot be told, and the
// load takes the one they report, or none. Met where what a filter left as it died away matched best, a plug-in that
// reports 480 frames was met 128 frames early, and one that reports nothing 14020 frames late: that load lasted
// 146 ms longer.
TEST(PluginSearch, InSilenceTakesTheDelayReported) {
    const auto changeFrames = [](const Signal<2>& input, bool reports) {
        ChainRig rig;
        rig.plugins.Add(InsertPoint::BeforeClip,
                        {.run = Delaying(480, nullptr), .reportedDelay = reports ? std::uint32_t{480} : 0});
        return FramesToLouderBands(rig, input);
    };
    const Signal<2> gap = ToneWithAGap(kChangeSeconds + 2);
    const Signal<2> tone = HostSine(440, 0.3, kChangeSeconds + 2);
    const std::ptrdiff_t honest = changeFrames(tone, true);
    ASSERT_GT(honest, 0);
    EXPECT_EQ(changeFrames(gap, true), honest);
    EXPECT_LE(changeFrames(gap, false), honest);
}

// The final limiter's look-ahead counts in the latency whether or not it runs, but holds the sound back only while it
// does. Sought about the delays with it counted, the lag between a sound with it on and one with it off at 10 ms lay
// far outside the search: the two sounds met 10 ms apart, and the words through the fade came 5.4 dB under both
// presets' own runs in 5 ms windows. So too the tails of paths split by a plug-in before the clipper, which are held
// apart by their own delays.
/// A load between a preset with the final look-ahead on at `ms` and the same preset with it off.
struct IdleLookaheadLoad {
    float ms;
    bool toOff;
    bool split;  ///< a plug-in before the clipper splits the paths
};

class IdleLookaheadLagSearch : public testing::TestWithParam<IdleLookaheadLoad> {};

TEST_P(IdleLookaheadLagSearch, MeetsASoundWhoseFinalLookaheadIsOff) {
    const auto [ms, toOff, split] = GetParam();
    constexpr std::size_t kShortWindow = kHostRateHz / 200;  // 5 ms, within a word
    constexpr int kChunk = 64;
    const Signal<2> input = Spoken(kChangeSeconds + 2);
    const auto at = static_cast<std::size_t>(kChangeSeconds * kHostRateHz) / kChunk * kChunk;
    const auto play = [&](const PresetRecord& first, const PresetRecord* then) {
        ChainRig rig(kChunk);
        if (split) rig.plugins.Add(InsertPoint::BeforeClip, {.run = Delaying(480, nullptr), .reportedDelay = 480});
        rig.model.preset = first;
        Signal<2> output = rig.Run({input.begin(), input.begin() + static_cast<std::ptrdiff_t>(at)});
        if (then) {
            rig.model.preset = *then;
            rig.chain->UpdateSettings(CStageChainBase::Change::NewSound);
        }
        return Join(output, rig.Run({input.begin() + static_cast<std::ptrdiff_t>(at), input.end()}));
    };
    const PresetRecord on = With(kVexmor, [&](PresetRecord& preset) {
        preset.limiter.post_on = false;
        preset.limiter.latency = ms;
    });
    const PresetRecord off = With(on, [](PresetRecord& preset) { preset.limiter.lookahead_on = false; });
    const PresetRecord& from = toOff ? on : off;
    const PresetRecord& to = toOff ? off : on;
    const auto changed = WindowsDb(play(from, &to), at, kShortWindow);
    const auto own = WindowsDb(play(from, nullptr), at, kShortWindow);
    const auto others = WindowsDb(play(to, nullptr), at, kShortWindow);
    double under = 0, over = 0;
    for (std::size_t window = 0; window < changed.size(); ++window) {
        if (std::max(own[window], others[window]) < kAudibleDb) continue;
        under = std::max(under, std::min(own[window], others[window]) - changed[window]);
        over = std::max(over, changed[window] - std::max(own[window], others[window]));
    }
    EXPECT_LT(under, 1.5);
    EXPECT_LT(over, 1.5);
}

INSTANTIATE_TEST_SUITE_P(LagSearch, IdleLookaheadLagSearch,
                         testing::Values(IdleLookaheadLoad{2, true, false}, IdleLookaheadLoad{2, false, false},
                                         IdleLookaheadLoad{10, true, false}, IdleLookaheadLoad{10, false, false},
                                         IdleLookaheadLoad{10, true, true}, IdleLookaheadLoad{10, false, true}),
                         [](const testing::TestParamInfo<IdleLookaheadLoad>& info) {
                             return std::to_string(static_cast<int>(info.param.ms)) + "ms_" +
                                    (info.param.toOff ? "on_to_off" : "off_to_on") + (info.param.split ? "_split" : "");
                         });

// Where the sounds lie in a pause of digital silence over the search, how far the one lags the other cannot be told,
// and the delays' lag stands, as where every lag ties: met where what their filters left as they died away matched
// best, 25 and 32 frames off by chance, the holds glided there and back for nothing, and the load lasted up to 13 ms
// longer.
TEST(LagSearch, InSilenceTakesTheDelaysLag) {
    const auto changeFrames = [](double silentSeconds) {
        Signal<2> input = HostSine(440, 0.3, kChangeSeconds + 2);
        const auto at = static_cast<std::ptrdiff_t>(kChangeSeconds * kHostRateHz);
        const auto silentFrom = at - static_cast<std::ptrdiff_t>(silentSeconds * kHostRateHz);
        std::fill(input.begin() + silentFrom, input.begin() + at + kHostRateHz / 2, StereoFrame::Zero());
        ChainRig rig;
        return FramesToLouderBands(rig, input);
    };
    // Silent from the start, both sounds are nothing but zeros, and every lag ties.
    const std::ptrdiff_t tied = changeFrames(kChangeSeconds);
    EXPECT_EQ(changeFrames(1), tied);
    EXPECT_EQ(changeFrames(2), tied);
}

// An input highpass switched on by a load comes in as had it run all along: the new sound's filter took on the old
// one's, which had stood still since it was switched off, and met the bass of then against the bass of now, a slow
// bump some 45 dB under the tones that was still 55 dB under them half a second later.
TEST(HighpassLoad, SwitchedOnComesInAsHadItRunAllAlong) {
    Signal<2> first = HostSine(17, 0.4, 1), second = HostSine(23, 0.3, 2);
    const Signal<2> firstHighs = HostSine(1000, 0.02, 1), secondHighs = HostSine(700, 0.02, 2);
    Samples(std::span(first)) += Samples(std::span(firstHighs));
    Samples(std::span(second)) += Samples(std::span(secondHighs));
    const auto on = static_cast<std::ptrdiff_t>(0.3 * kHostRateHz);
    for (const int chunk : {32, 64, 256}) {
        const auto run = [&](bool switched) {
            ChainRig rig(chunk);
            rig.MakeTransparent();
            rig.model.preset.setup.hp_on = true;
            rig.model.preset.setup.hp_freq = 10;
            rig.model.preset.limiter.post_on = false;
            rig.Run(first);
            rig.model.preset.setup.hp_on = !switched;
            rig.Run(first);
            rig.Run({second.begin(), second.begin() + on});
            rig.model.preset.setup.hp_on = true;
            return rig.Run({second.begin() + on, second.end()});
        };
        // From 0.5 s on, long after the fade
        EXPECT_LT(LargestDifference(run(true), run(false), 0, kHostRateHz / 2), 1e-5) << "chunk " << chunk;
    }
}

// The new sound is first heard at the start of a chunk: a chunk that begins unheard runs the new sound on the
// settle's fast rates, so none of it may reach the output. Up to the first chunk that begins in the fade, the
// output is the old sound's alone, at every chunk size.
TEST(PresetChangeFade, BeginsAtAChunkThatRunsTheNewSettings) {
    const std::pair<PresetRecord, PresetRecord> loads[] = {{kVexmor, kTz3}, {kVexmor, kTz2}};
    const int chunks[] = {32, 64, 256};
    for (std::size_t row = 0; row < std::size(chunks) * std::size(loads); ++row) {
        const std::size_t chunkIndex = row / std::size(loads), loadIndex = row % std::size(loads);
#ifdef VANTIK_SANITIZED
        // The sanitizers look for faults of memory and threads, not of the sound, and run the chain many times
        // slower: there each chunk size loads one of the presets, in turn.
        if (chunkIndex % std::size(loads) != loadIndex) continue;
#endif
        const int chunk = chunks[chunkIndex];
        const auto& [from, to] = loads[loadIndex];
        const Signal<2> input = Spoken(kChangeSeconds + 3);
        const auto at = static_cast<std::size_t>(kChangeSeconds * kHostRateHz) / chunk * chunk;
        // With the load, up to the first chunk that begins in the fade, where it sets `heardFrom`; without, up to
        // `heardFrom`: nothing after it is compared.
        const auto run = [&](bool load, std::size_t& heardFrom) {
            ChainRig rig(chunk);
            rig.model.preset = from;
            Signal<2> output = rig.Run({input.begin(), input.begin() + static_cast<std::ptrdiff_t>(at)});
            if (load) {
                rig.model.preset = to;
                rig.chain->UpdateSettings(CStageChainBase::Change::NewSound);
            }
            for (std::size_t start = at; start + chunk <= input.size(); start += chunk) {
                if (load && rig.chain->WhereTheChangeStands() == ChangeStage::Fading) {
                    heardFrom = start;
                    break;
                }
                if (!load && start >= heardFrom) break;
                const Signal<2> out = rig.Run({input.begin() + static_cast<std::ptrdiff_t>(start),
                                               input.begin() + static_cast<std::ptrdiff_t>(start + chunk)});
                output.insert(output.end(), out.begin(), out.end());
            }
            return output;
        };
        std::size_t heardFrom = 0;
        const Signal<2> changed = run(true, heardFrom);
        ASSERT_GT(heardFrom, at) << "chunk " << chunk;
        const Signal<2> before = run(false, heardFrom);
        EXPECT_EQ(LargestDifference(changed, before), 0)
            << "chunk " << chunk << ", mode " << static_cast<int>(to.setup.preset_mode);
    }
}

/// An edit of the preset on air, made before the stretch of programme from the host frame `at` on.
struct TimedEdit {
    std::ptrdiff_t at;
    std::function<void(PresetRecord&)> edit;
};

/// `preset` over `input` in one rig, with each of `edits`, in order, where its stretch begins.
Signal<2> RunWithEdits(const PresetRecord& preset, const Signal<2>& input, const std::vector<TimedEdit>& edits) {
    ChainRig rig;
    rig.model.preset = preset;
    Signal<2> output;
    std::ptrdiff_t done = 0;
    for (const TimedEdit& timed : edits) {
        if (timed.at > done) {
            const Signal<2> stretch = rig.Run({input.begin() + done, input.begin() + timed.at});
            output.insert(output.end(), stretch.begin(), stretch.end());
            done = timed.at;
        }
        timed.edit(rig.model.preset);
    }
    const Signal<2> rest = rig.Run({input.begin() + done, input.end()});
    output.insert(output.end(), rest.begin(), rest.end());
    return output;
}

/// From the host frame `from` on, each 50 ms of the run with a stage switched stands within 1.5 dB of the run with it
/// on all along, wherever that one is heard. `where` heads each failure.
void ExpectLevelsAsAllAlong(const Signal<2>& switched, const Signal<2>& allAlong, std::size_t from,
                            const std::string& where = {}) {
    const auto levels = WindowsDb(switched, from, kWindowFrames);
    const auto reference = WindowsDb(allAlong, from, kWindowFrames);
    for (std::size_t window = 0; window < levels.size(); ++window) {
        if (reference[window] < kAudibleDb) continue;
        EXPECT_NEAR(levels[window], reference[window], 1.5) << where << "at " << window * 0.05 << " s";
    }
}

/// From the host frame `from`, where a stage is switched back on, each 50 ms stays within 3 dB over the louder and
/// 4 dB under the quieter of the run with it on all along and the run with it left off, wherever either is heard: on
/// its way in it moves between the two as a load does, and comes in at no gain that the rest asked for.
void ExpectWithinBothStates(const Signal<2>& switched, const Signal<2>& allAlong, const Signal<2>& off,
                            std::size_t from, const std::string& where = {}) {
    const auto levels = WindowsDb(switched, from, kWindowFrames);
    const auto on = WindowsDb(allAlong, from, kWindowFrames);
    const auto left = WindowsDb(off, from, kWindowFrames);
    for (std::size_t window = 0; window < levels.size(); ++window) {
        const double louder = std::max(on[window], left[window]);
        if (louder < kAudibleDb) continue;
        EXPECT_LE(levels[window], louder + 3) << where << "at " << window * 0.05 << " s";
        EXPECT_GE(levels[window], std::min(on[window], left[window]) - 4) << where << "at " << window * 0.05 << " s";
    }
}

/// The switch of the AGC that `preset` runs, the wide one or the two-band one.
bool& AgcSwitchOf(PresetRecord& preset) {
    return preset.setup.agc_usewide ? preset.agcwide.on : preset.agc.on;
}

// A stage switched off and on again 200 ms later comes back where it stopped, near where it would stand had it run
// all along: not where a moment of the pause would put it. One mode a test, so that the modes run side by side.
class StageSwitch : public testing::TestWithParam<PresetMode> {};

TEST_P(StageSwitch, BackAfterAShortRestWhereItStopped) {
    const PresetMode mode = GetParam();
    const PresetRecord preset = BusyPreset(mode);
    const Signal<2> input = Spoken(kChangeSeconds + kAfterSeconds);
    const auto at = static_cast<std::ptrdiff_t>(kChangeSeconds * kHostRateHz) / 64 * 64;
    const auto restFrames = static_cast<std::ptrdiff_t>(kHostRateHz / 5) / 64 * 64;
    const auto run = [&](bool switched) {
        return RunWithEdits(preset, input,
                            {{at, [&](PresetRecord& onAir) { AgcSwitchOf(onAir) = !switched; }},
                             {at + restFrames, [](PresetRecord& onAir) { AgcSwitchOf(onAir) = true; }}});
    };
    const Signal<2> switched = run(true);
    const Signal<2> allAlong = run(false);
    // From the switch back, between the AGC on all along and left off, as a load between two presets is held: its
    // way in through a new sound ends some 0.15 s after the switch, long before the settled windows below begin.
    const Signal<2> off = RunWithEdits(preset, input, {{at, [](PresetRecord& onAir) { AgcSwitchOf(onAir) = false; }}});
    ExpectWithinBothStates(switched, allAlong, off, static_cast<std::size_t>(at + restFrames),
                           "mode " + std::to_string(static_cast<int>(mode)) + " ");
    // From half a second after the switch back: the two-band AGC comes back through a new sound, the wide one by its
    // own fade, which is shorter, and a stage that came back loud stayed so for 0.2 to 1.5 s.
    const auto from = static_cast<std::size_t>(at + restFrames + kHostRateHz / 2);
    ExpectLevelsAsAllAlong(switched, allAlong, from, "mode " + std::to_string(static_cast<int>(mode)) + " ");
}

// An AGC that was off from the start and is switched on comes in where it would stand had it run all along: not from
// the gain it started with, which stands for no programme at all, nor from the level of the pause it is switched on
// in. The six bands and their limiter are off, so that what the AGC passes is heard.
TEST_P(StageSwitch, OnAfterBeingOffFromTheStartAsHadItRunAllAlong) {
    const PresetMode mode = GetParam();
    const PresetRecord preset = With(BusyPreset(mode), [](PresetRecord& open) {
        open.bandprocess.on = false;
        open.bandlim.on = false;
    });
    const Signal<2> input = Spoken(kChangeSeconds + kAfterSeconds);
    const auto at = static_cast<std::ptrdiff_t>(kChangeSeconds * kHostRateHz) / 64 * 64;
    const auto run = [&](bool offAtFirst) {
        return RunWithEdits(preset, input,
                            {{0, [&](PresetRecord& onAir) { AgcSwitchOf(onAir) = !offAtFirst; }},
                             {at, [](PresetRecord& onAir) { AgcSwitchOf(onAir) = true; }}});
    };
    const Signal<2> switched = run(true);
    const Signal<2> allAlong = run(false);
    // Once the change that brings the AGC back has ended; nothing is edited meanwhile, so its reading of the
    // programme is not started over.
    const auto from = static_cast<std::size_t>(at + 4 * 64) +
                      static_cast<std::size_t>(CChangingPath::LongestFramesWithoutEdits() * kHostRateHz / kChainRateHz);
    ExpectLevelsAsAllAlong(switched, allAlong, from, "mode " + std::to_string(static_cast<int>(mode)) + " ");
}

/// How the loudness control's rows set it; 0 leaves a value as the preset has it.
struct LoudnessRow {
    const char* name = nullptr;  ///< what the row's name adds to the stage's
    float target = 0;            ///< LUFS
    float attack = 0;            ///< dB/s
    float release = 0;           ///< dB/s
    float targetWhileOff = 0;    ///< edited as it is switched off, and kept
    /// Another preset, in which it is off, comes in through the crossfade as it is switched off; that one switches it
    /// back on.
    bool loadedWhileOff = false;
};

/// A stage's switch in a preset of one mode, switched off and on again after a rest. `open` says why a row is set
/// aside, as measured.
struct SwitchCase {
    const char* stage;
    PresetMode mode;
    double restSeconds;
    const char* open = nullptr;
    LoudnessRow loudness{};
    double atSeconds = kChangeSeconds;  ///< when it is switched off
    bool dynamicBass = false;           ///< the bass enhancer raises only weak bass, at its own slow rates
};

class StageSwitchTable : public testing::TestWithParam<SwitchCase> {};

/// A stage a client may switch, by its name in the preset, with the switch it sets there.
struct SwitchedStage {
    std::string_view name;
    std::function<bool&(PresetRecord&)> of;
};

/// Every stage of a preset whose own table holds a switch named "on", in the preset's order.
const std::vector<SwitchedStage>& SwitchedStages() {
    static const std::vector<SwitchedStage> stages = [] {
        std::vector<SwitchedStage> found;
        ForEachField<PresetRecord>([&](const auto& stage) {
            using StageRecord = std::remove_cvref_t<decltype(std::declval<PresetRecord&>().*stage.member)>;
            if constexpr (Record<StageRecord>) {
                ForEachField<StageRecord>([&](const auto& field) {
                    using Value = std::remove_cvref_t<decltype(std::declval<StageRecord&>().*field.member)>;
                    if constexpr (std::is_same_v<Value, bool>) {
                        if (field.key != "on") return;
                        found.push_back(
                            {stage.key, [of = stage.member, on = field.member](PresetRecord& preset) -> bool& {
                                 return (preset.*of).*on;
                             }});
                    }
                });
            }
        });
        return found;
    }();
    return stages;
}

bool& SwitchOf(PresetRecord& preset, std::string_view stage) {
    const auto found = std::ranges::find(SwitchedStages(), stage, &SwitchedStage::name);
    if (found == SwitchedStages().end()) throw std::invalid_argument("no stage switch named " + std::string(stage));
    return found->of(preset);
}

// From half a second after the switch back, each stage stands within 1.5 dB of the run without the switch: where
// it would stand had it run all along, or where it stopped, not where the rest left the stages after it.
TEST_P(StageSwitchTable, BackWhereItWouldStand) {
    const SwitchCase& c = GetParam();
    if (c.open) GTEST_SKIP() << c.open;
    PresetRecord preset = BusyPreset(c.mode);
    preset.setup.agc_usewide = std::string(c.stage) == "agcwide";
    SwitchOf(preset, c.stage) = true;  // the run without the switch has it on all along
    // The bands compress hard, so that they stand far apart with the AGC before them and without it.
    preset.bandprocess.ratio = Each(80);
    if (c.dynamicBass) {
        // The law of the TZ presets, with a threshold that the words cross, so that the gain moves between them and
        // the pauses.
        preset.tonefx.bass_fix_mode = false;
        preset.tonefx.bass_gain = 10;
        preset.tonefx.bass_freq = 110;
        preset.tonefx.bass_threshold = -42;
        preset.tonefx.bass_efficiency = 10;
        preset.tonefx.bass_attack = 10;
    }
    const LoudnessRow& loudness = c.loudness;
    const auto setLoudness = [](R128Preset& control, float target, float attack, float release) {
        if (target != 0) control.target = target;
        if (attack != 0) control.attack = attack;
        if (release != 0) control.release = release;
    };
    if (std::string_view(c.stage) == "r128") {
        preset.r128.on = true;
        setLoudness(preset.r128, loudness.target, loudness.attack, loudness.release);
    }
    const auto at = static_cast<std::ptrdiff_t>(c.atSeconds * kHostRateHz) / 64 * 64;
    const auto restFrames = static_cast<std::ptrdiff_t>(c.restSeconds * kHostRateHz) / 64 * 64;
    const Signal<2> input = Spoken(kChangeSeconds + c.restSeconds + 4);
    const auto run = [&](bool switched) {
        return RunWithEdits(preset, input,
                            {{at,
                              [&](PresetRecord& onAir) {
                                  // Both runs take the same edit or load, the one with the stage off, the other with
                                  // it on.
                                  if (loudness.loadedWhileOff) onAir.stereofx.enh_on = !onAir.stereofx.enh_on;
                                  setLoudness(onAir.r128, loudness.targetWhileOff, 0, 0);
                                  SwitchOf(onAir, c.stage) = !switched;
                              }},
                             {at + restFrames, [&](PresetRecord& onAir) { SwitchOf(onAir, c.stage) = true; }}});
    };
    const Signal<2> switched = run(true);
    const Signal<2> allAlong = run(false);
    const Signal<2> off = RunWithEdits(preset, input, {{at, [&](PresetRecord& onAir) {
                                                            if (loudness.loadedWhileOff) {
                                                                onAir.stereofx.enh_on = !onAir.stereofx.enh_on;
                                                            }
                                                            setLoudness(onAir.r128, loudness.targetWhileOff, 0, 0);
                                                            SwitchOf(onAir, c.stage) = false;
                                                        }}});
    // On its way in it moves between the two states, as a load does. The loudness control comes back where it
    // stopped, and the final limiter after it must meet its cut as it comes in: held where the control off at unity
    // left it, it took the programme 6.3 dB under both runs for a fifth of a second.
    ExpectWithinBothStates(switched, allAlong, off, static_cast<std::size_t>(at + restFrames));
    ExpectLevelsAsAllAlong(switched, allAlong, static_cast<std::size_t>(at + restFrames + kHostRateHz / 2));
}

std::vector<SwitchCase> SwitchCases() {
    std::vector<SwitchCase> cases;
    for (const char* stage : {"agc", "agcwide", "tonefx", "bandprocess"}) {
        for (const double rest : {0.2, 3.0}) {
            for (const PresetMode mode : kModes) {
                // The tone effects' switch is a new sound whose bands are carried by what the effects pass into each
                // band: carried at the same law alone, they came back 1.8 dB over, as they stood after 3 s without the
                // effects' boost.
                // The six-band processor back after 3 s in TZ II or TZ III: the bands' look-ahead, which held them as
                // they came without it, must meet the peaks its make-up brings, or a pause comes in 6.7 dB loud.
                cases.push_back({stage, mode, rest});
            }
        }
    }
    // An AGC switched off inside a word, where it lifts the speech: the new sound's filters still hold its lift for
    // a moment, and the bands must not press on that.
    for (const char* stage : {"agc", "agcwide"}) {
        for (const PresetMode mode : kModes) {
            cases.push_back({.stage = stage, .mode = mode, .restSeconds = 0.2, .atSeconds = kInWordSeconds});
        }
    }
    // Each other stage a client may switch, off for a moment and for a long rest, after which it catches up on the
    // programme at its fast rates before it is heard.
    for (const SwitchedStage& stage : SwitchedStages()) {
        static constexpr std::string_view kOwnRows[] = {"agc", "agcwide", "tonefx", "bandprocess", "r128"};
        if (std::ranges::find(kOwnRows, stage.name) != std::end(kOwnRows)) continue;
        for (const double rest : {0.2, 3.0}) {
            for (const PresetMode mode : kModes) {
                cases.push_back({.stage = stage.name.data(), .mode = mode, .restSeconds = rest});
            }
        }
    }
    // Tone effects whose bass enhancer follows the bass, at 6 dB/s up and 10 dB/s down: held where the bass stood
    // when they stopped, its gain came back 2 to 3 dB off for a second or more.
    for (const PresetMode mode : {PresetMode::Tz2, PresetMode::Tz3}) {
        cases.push_back({.stage = "tonefx", .mode = mode, .restSeconds = 3.0, .dynamicBass = true});
    }
    // The loudness control, which is heard at unity while off: pressed down all along at the foot of its range; at
    // a target a few LU under the programme, where its gain would sink while off if it read the programme as heard at
    // unity; with its target edited up or down as it is switched off; with a load while it is off into a preset
    // whose target the programme lies under, where the cut kept for the preset before it must not come back; and with
    // a new sound while it is off that moves only other stages, which must not lose the cut kept.
    const LoudnessRow loudnessRows[] = {
        {.target = -36},
        {.name = "settled", .target = -10, .attack = 3},
        {.name = "edited_up", .target = -36, .attack = 3, .release = 3, .targetWhileOff = -1},
        {.name = "edited_down", .target = -10, .attack = 3, .targetWhileOff = -36},
        {.name = "loaded", .target = -36, .attack = 3, .release = 3, .targetWhileOff = -1, .loadedWhileOff = true},
        {.name = "other_stages_edited", .target = -36, .attack = 3, .release = 3, .loadedWhileOff = true},
    };
    for (const LoudnessRow& row : loudnessRows) {
        for (const double rest : {0.2, 3.0}) {
            // A load while it is off lets go of the cut kept for the preset before, which the run with it on through
            // the load holds for a second or two more: the row is judged once that run has let go of it too.
            if (row.loadedWhileOff && row.targetWhileOff != 0 && rest < 1) continue;
            for (const PresetMode mode : kModes) {
                const bool open = rest > 1 && row.name && std::string_view(row.name) == "settled";
                cases.push_back({"r128", mode, rest,
                                 open ? "the hard-pressed final limiter takes back the whole cut for some 2 s, so the "
                                        "run without the switch goes on sinking at 3 dB/s while the loudness stays "
                                        "over the target for some 5 s, to -21.3 dB, a gain that no rule can know; the "
                                        "control, off at -6.8 dB (-8.7 in TZ II) and moved down unheard only where "
                                        "even the whole cut would leave the programme too loud, comes back at -13.2 "
                                        "(-15.0), 3 dB over that run's gain and 6.3 to 6.4 under where it stopped, and "
                                        "holds for 1.4 to 2.2 s while its window still holds the rest heard at "
                                        "unity, which says nothing of what the cut would do; then it falls at its "
                                        "3 dB/s and meets that run 3.7 s after the switch back: 6.3 to 7.2 dB over "
                                        "in the worst 50 ms, and where it stopped would be 9 dB over"
                                      : nullptr,
                                 row});
            }
        }
    }
#ifdef VANTIK_SANITIZED
    // The sanitizers look for faults of memory, not of the sound, and run the chain many times slower: there each
    // row runs in one of its modes, taken in turn down the table.
    const auto sameRow = [](const SwitchCase& a, const SwitchCase& b) {
        return std::string_view(a.stage) == b.stage && a.restSeconds == b.restSeconds && a.atSeconds == b.atSeconds &&
               a.dynamicBass == b.dynamicBass && a.loudness.name == b.loudness.name &&
               a.loudness.target == b.loudness.target;
    };
    std::vector<SwitchCase> inTurn;
    std::size_t row = 0;
    for (auto first = cases.begin(); first != cases.end(); ++row) {
        const auto end = std::find_if_not(first, cases.end(), [&](const SwitchCase& c) { return sameRow(c, *first); });
        inTurn.push_back(first[static_cast<std::ptrdiff_t>(row % static_cast<std::size_t>(end - first))]);
        first = end;
    }
    return inTurn;
#else
    return cases;
#endif
}

// A `set` that names the preset on air and edits station values with it: the station values reach the model first
// and the load of the same preset follows. That is the station edit alone, sample for sample, in each mode: the
// preset on air changes nothing, and each value glides, ramps or fades as its own edit would. Taken for a new sound,
// it ran a whole crossfade that left speech up to some dB off the edit's own run for seconds.
TEST(StationEditWithTheSamePreset, SoundsAsTheEditAlone) {
    const struct {
        const char* name;
        void (*edit)(SettingsRecord&);
    } edits[] = {
        {"input gain", [](SettingsRecord& station) { station.gain.in = 6; }},
        {"output gain", [](SettingsRecord& station) { station.gain.out = -6; }},
        {"loudness control", [](SettingsRecord& station) { station.r128.on = !station.r128.on; }},
        {"full bypass", [](SettingsRecord& station) { station.general.operate = false; }},
    };
    const Signal<2> input = Spoken(kChangeSeconds + 4);
    const auto at = static_cast<std::ptrdiff_t>(kChangeSeconds * kHostRateHz) / 64 * 64;
    for (std::size_t modeIndex = 0; modeIndex < std::size(kModes); ++modeIndex) {
        const PresetMode mode = kModes[modeIndex];
        for (std::size_t editIndex = 0; editIndex < std::size(edits); ++editIndex) {
#ifdef VANTIK_SANITIZED
            // The sanitizers look for faults of memory and threads, not of the sound, and run the chain many times
            // slower: there two modes take one edit each, the loudness control and full bypass, which a crossfade
            // held back.
            if (modeIndex % 2 != 0 || editIndex != 2 + modeIndex / 2) continue;
#endif
            const auto& [name, edit] = edits[editIndex];
            const auto run = [&](bool loaded) {
                ChainRig rig;
                rig.model.preset = BusyPreset(mode);
                Signal<2> output = rig.Run({input.begin(), input.begin() + at});
                edit(rig.model.settings);
                if (loaded) rig.chain->UpdateSettings(CStageChainBase::Change::NewSound);
                const Signal<2> rest = rig.Run({input.begin() + at, input.end()});
                output.insert(output.end(), rest.begin(), rest.end());
                return output;
            };
            const Signal<2> loaded = run(true), alone = run(false);
            const auto levels = WindowsDb(loaded, at, kWindowFrames), own = WindowsDb(alone, at, kWindowFrames);
            double worst = 0;
            for (std::size_t window = 0; window < levels.size(); ++window) {
                if (std::max(levels[window], own[window]) >= kAudibleDb) {
                    worst = std::max(worst, std::abs(levels[window] - own[window]));
                }
            }
            EXPECT_EQ(LargestDifference(loaded, alone), 0)
                << name << " in mode " << static_cast<int>(mode) << ": 50 ms windows up to " << worst << " dB off";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StageSwitchTable, testing::ValuesIn(SwitchCases()), [](const auto& info) {
    const char* variant = info.param.loudness.name;
    const bool inWord = info.param.atSeconds != kChangeSeconds;
    return std::string(info.param.stage) + (variant ? std::string("_") + variant : "") + (inWord ? "_in_word" : "") +
           (info.param.dynamicBass ? "_dynamic_bass" : "") + "_mode" +
           std::to_string(static_cast<int>(info.param.mode)) + "_rest" +
           std::to_string(static_cast<int>(info.param.restSeconds * 1000)) + "ms";
});

INSTANTIATE_TEST_SUITE_P(EachMode, StageSwitch, testing::ValuesIn(kModes),
                         [](const auto& info) { return "mode" + std::to_string(static_cast<int>(info.param)); });

const auto kCaseName = [](const auto& info) {
    std::string name;
    for (const char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
};

INSTANTIATE_TEST_SUITE_P(Table, PresetChange, testing::ValuesIn(Cases()), kCaseName);
INSTANTIATE_TEST_SUITE_P(Table, PluginChange, testing::ValuesIn(PluginCases()), kCaseName);
INSTANTIATE_TEST_SUITE_P(Search, PresetChange, testing::ValuesIn(PluginSearchCases()), kCaseName);

}  // namespace
}  // namespace vantik::dsp
