#include "change_probe.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>

#include "base/json.h"
#include "base/text.h"
#include "dsp/frame/insert_point.h"
#include "dsp/frame/path_change.h"
#include "probe_instance.h"
#include "residue_filter.h"
#include "vantik/vantik.h"

namespace vantik::bench {
namespace {

constexpr int kRateHz = 48000;
constexpr double kToneAmplitude = 0.3;

constexpr int kFrames(double seconds) {
    return static_cast<int>(seconds * kRateHz);
}
constexpr int kBeforeAt = kFrames(2);
constexpr int kCommandAt = kFrames(4);  // the chain and its AGCs have settled on the tone by then
constexpr int kThenAt = kCommandAt + kFrames(0.075);
constexpr int kSteadyFrames = kFrames(0.25);
constexpr int kLargestChunkFrames = 256;
// A new preset is heard alone at most this long after the command: the chunk that takes it and those in which the
// new sound takes on the old one's state, then the change itself. A second one sent meanwhile waits for it to end.
// The change is the one without edits: a command here is a load, one queued behind it, or a step, none an edit of a
// new AGC while it reads the programme again. Counting the readings such edits would start, the window would take in
// a second more of the new sound settling on the tone once it stands alone, which is no part of the change.
constexpr int kChangeFrames =
    (1 + dsp::CProcessingPath::kParts) * kLargestChunkFrames +
    static_cast<int>(dsp::CChangingPath::LongestFramesWithoutEdits() * kRateHz / dsp::kChainRateHz);
// The whole of the longest transition, and never less than 250 ms.
constexpr int kTransitionFrames = std::max(kFrames(0.25), 2 * kChangeFrames);
constexpr int kAfterAt = kFrames(10);  // the new sound has settled by then, its AGCs too
constexpr int kWindowFrames = kFrames(0.005);

constexpr double kResidueMarginDb = 10;
constexpr double kResidueQuietDb = -60;
constexpr double kDipDb = 6;

/// Squares of both channels, summed per frame.
using Powers = std::vector<double>;

/// The peak of either channel.
double PeakDb(std::span<const double> peaks) {
    const double peak = peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end());
    return 20 * std::log10(std::max(peak, 1e-10));
}

double PeakDb(std::span<const double> peaks, int from, int frames) {
    return PeakDb(peaks.subspan(from, frames));
}

double RmsDb(std::span<const double> powers, int from, int frames) {
    double sum = 0;
    for (int i = from; i < from + frames; ++i) sum += powers[i];
    return 10 * std::log10(std::max(sum / (2.0 * frames), 1e-20));
}

double LowestWindowDb(std::span<const double> powers, int from, int frames) {
    double lowest = 1e9;
    for (int at = from; at + kWindowFrames <= from + frames; at += kWindowFrames) {
        lowest = std::min(lowest, RmsDb(powers, at, kWindowFrames));
    }
    return lowest;
}

/// How fast the chain's gains follow a step of their values.
constexpr double kGainGlideDbPerSecond = 200;

/// The programme's amplitude `frame` frames after the start of the chunk of the command: it glides to its step as
/// a gain of the chain does, straight in decibels.
double GlidedBy(double stepDb, int frame) {
    if (stepDb == 0 || frame < 0) return 1;
    const double glided = kGainGlideDbPerSecond * (frame + 1) / kRateHz;
    return std::pow(10, std::copysign(std::min(glided, std::abs(stepDb)), stepDb) / 20);
}

double LevelAt(const ToneProgramme& programme, int frame) {
    return GlidedBy(programme.stepDb, frame);
}

/// `digest` with the bits of `sample` taken in.
std::uint64_t Digested(std::uint64_t digest, float sample) {
    constexpr std::uint64_t kPrime = 1099511628211u;
    return (digest ^ std::bit_cast<std::uint32_t>(sample)) * kPrime;
}

}  // namespace

double TransitionSeconds() {
    return static_cast<double>(kTransitionFrames) / kRateHz;
}

Standing WhereItStands(std::span<const double> residues, std::span<const double> powers, int steps, int stairFrames) {
    Standing standing{-200, 1e9};
    const int end = static_cast<int>(std::min(residues.size(), powers.size()));
    for (int step = 0; step < steps; ++step) {
        const int from = std::min(end, step * stairFrames + stairFrames / 2);
        // The next step goes in at the start of the chunk that holds its time, up to a chunk early.
        const int to = step + 1 < steps ? std::min(end, (step + 1) * stairFrames - stairFrames / 8) : end;
        if (to <= from) continue;
        standing.residue = std::max(standing.residue, PeakDb(residues, from, to - from));
        standing.lowestLevel = std::min(standing.lowestLevel, LowestWindowDb(powers, from, to - from));
    }
    return standing;
}

bool ChangeSound::ResidueClean() const {
    return residue <= std::max({residueBefore, residueAfter, residueWithout}) + kResidueMarginDb ||
           residue < kResidueQuietDb;
}

bool ChangeSound::LevelClean() const {
    return lowestLevel >= std::min(levelBefore, levelAfter) - kDipDb;
}

namespace {

/// Plays the change, or with `commandsSent` false the same programme and setup with none of the commands after
/// `before`, over the same windows.
ChangeSound Play(const Change& change, int chunkFrames, bool commandsSent) {
    ChangeSound sound;
    const CInstance instance(chunkFrames);
    for (const std::string& command : change.setup) sound.answered &= instance.Do(command);

    const int lead = kFrames(change.leadSeconds);
    const int stairFrames = change.stairFrames > 0 ? change.stairFrames : chunkFrames;
    const int stairsFrames = static_cast<int>(change.stairs.size()) * stairFrames;
    const int transitionFrames = kTransitionFrames + stairsFrames;
    // A slow drag ends later than the new sound of one command has settled: the steady sound after it is heard as
    // much later.
    const int settled = std::max(kAfterAt, kCommandAt + transitionFrames);
    const int beforeAt = kBeforeAt + lead, thenAt = kThenAt + lead, afterAt = settled + lead;
    const int totalFrames = settled + kSteadyFrames + lead;
    Powers levels(totalFrames);
    std::vector<double> residues(totalFrames);  // the larger magnitude of the two channels
    std::array<CResidueFilter, 2> filters;
    // The command goes in at the start of the chunk that holds its time.
    const int commandAt = (kCommandAt + lead) / chunkFrames * chunkFrames;
    std::size_t stair = 0;
    float* in = vantik_GetBufferIn(instance.Process());
    float* out = vantik_GetBufferOut(instance.Process());
    const auto sentAt = [&](int at, int when) { return at <= when && when < at + chunkFrames; };
    for (int at = 0; at + chunkFrames <= totalFrames; at += chunkFrames) {
        if (sentAt(at, beforeAt) && !change.before.empty()) sound.answered &= instance.Do(change.before);
        if (sentAt(at, commandAt) && commandsSent && !change.command.empty()) {
            sound.answered &= instance.Do(change.command);
        }
        if (sentAt(at, thenAt) && commandsSent && !change.then.empty()) {
            sound.answered &= instance.Do(change.then);
        }
        // Each step of a staircase goes in at the start of the chunk that holds its time, several in one chunk where
        // they come faster than chunks.
        while (commandsSent && stair < change.stairs.size() &&
               commandAt + static_cast<int>(stair + 1) * stairFrames < at + chunkFrames) {
            sound.answered &= instance.Do(change.stairs[stair++]);
        }
        const ToneProgramme& programme = change.programme;
        for (int i = 0; i < chunkFrames; ++i) {
            const double seconds = static_cast<double>(at + i) / kRateHz;
            // The chain's block that takes the command holds the input from one conversion earlier on.
            const double level = LevelAt(programme, at + i - commandAt + dsp::kConversionLatency) *
                                 GlidedBy(programme.fallDb, at + i - beforeAt);
            const double tone = level * kToneAmplitude * std::sin(2 * std::numbers::pi * kToneHz * seconds);
            const double second =
                level * programme.secondAmplitude * std::sin(2 * std::numbers::pi * programme.secondHz * seconds);
            in[2 * i] = static_cast<float>(programme.leftGain * (tone + second));
            const double joined =
                programme.secondJoinsRight ? std::clamp((at + i - commandAt) / (0.05 * kRateHz), 0.0, 1.0) : 0.0;
            in[2 * i + 1] = static_cast<float>(programme.secondLeftOnly ? tone + joined * second : tone + second);
        }
        vantik_ProcessAudio(instance.Process(), nullptr, nullptr);
        for (int i = 0; i < chunkFrames; ++i) {
            const double left = out[2 * i], right = out[2 * i + 1];
            if (at >= commandAt) sound.digest = Digested(Digested(sound.digest, out[2 * i]), out[2 * i + 1]);
            const double highLeft = filters[0].Filter(left), highRight = filters[1].Filter(right);
            levels[at + i] = left * left + right * right;
            residues[at + i] = std::max(std::abs(highLeft), std::abs(highRight));
        }
    }

    sound.residueBefore = PeakDb(residues, commandAt - kSteadyFrames, kSteadyFrames);
    sound.residueAfter = PeakDb(residues, afterAt, kSteadyFrames);
    sound.residue = PeakDb(residues, commandAt, transitionFrames);
    sound.levelBefore = RmsDb(levels, commandAt - kSteadyFrames, kSteadyFrames);
    sound.levelAfter = RmsDb(levels, afterAt, kSteadyFrames);
    sound.lowestLevel = LowestWindowDb(levels, commandAt, transitionFrames);
    const auto [residue, lowest] = WhereItStands(std::span(residues).subspan(commandAt, transitionFrames),
                                                 std::span(levels).subspan(commandAt, transitionFrames),
                                                 static_cast<int>(change.stairs.size()) + 1, stairFrames);
    sound.residueStanding = residue;
    sound.lowestStanding = lowest;
    return sound;
}

}  // namespace

ChangeSound MeasureChange(const Change& change, int chunkFrames) {
    return Play(change, chunkFrames, true);
}

ChangeSound MeasureChangeAgainstItsOwn(const Change& change, int chunkFrames) {
    ChangeSound sound = Play(change, chunkFrames, true);
    // A residue over the rule may be the old sound's own, still rising as it settles from the setup, heard for as
    // long as the change keeps it on air: "TZ II - NW16 - Natural" rises from -54 dBFS at 4 s to -43 by 10 s on
    // the tone with no command sent. It is held to that sound's own over the same window too.
    if (!sound.ResidueClean() && (!change.command.empty() || !change.then.empty() || !change.stairs.empty())) {
        sound.residueWithout = Play(change, chunkFrames, false).residue;
    }
    return sound;
}

Change AsLevelStep(Change change, double stepDb) {
    change.command.clear();
    change.programme.stepDb = stepDb;
    return change;
}

std::vector<std::string> FactoryPresetNames() {
    const CInstance instance(0);
    const auto answer = ParseJson(instance.Ask(R"({"_factory_list":null})"));
    const Json* list = answer ? FindMember(*answer, "_factory_list") : nullptr;
    if (!list || !list->IsArray()) throw std::runtime_error("no factory list");
    std::vector<std::string> names;
    for (const Json& entry : list->GetArray()) names.emplace_back(FindString(entry, "name").value());
    return names;
}

Json ModelAfter(const std::vector<std::string>& setup) {
    const CInstance instance(0);
    for (const std::string& command : setup) {
        if (!instance.Do(command)) throw std::runtime_error("refused: " + command);
    }
    auto answer = ParseJson(instance.Ask(R"({"get":null})"));
    Json* model = answer ? FindMember(*answer, "get") : nullptr;
    if (!model || !model->IsObject()) throw std::runtime_error("no model");
    return std::move(*model);
}

std::string FactoryLoad(const std::string& name) {
    return PrintJson(JsonObject("factoryload", name));
}

std::string ImportInMode(const std::string& mode, const std::string& stages) {
    return Concat(R"({"import":{"preset":"Mode","content":{"presetinfo":{"name":"Mode","factory_name":"Vexmor - )",
                  R"(Natural"},"preset":{"setup":{"preset_mode":")", mode, R"("})", stages, "}}}}");
}

std::string ImportLongestLookaheads() {
    return ImportInMode("TZ II", R"(,"bandlook":{"on":true,"latency":10},"limiter":{"latency":10})");
}

std::string SetCommand(const std::string& path, const std::string& value) {
    const auto steps = Split(path, '.');
    std::string request = R"({"set":)";
    for (const std::string_view step : steps) request += Concat(R"({")", step, R"(":)");
    request += value;
    request.append(steps.size() + 1, '}');
    return request;
}

}  // namespace vantik::bench
