/*
 * Compares the readings of all measured presets with fixed limits and with each other, and turns
 * each failed condition into one line of text. A checker runs once over the caller's span: first
 * each preset's output, level and character, then the pairs of the sibling table. Failed
 * conditions are only collected, so one fault does not hide the next, but a name that is not in
 * the span throws and ends the run. Names decide which checks apply, so renaming a factory preset
 * can change what it is held to.
 */
#include "preset_conditions.h"

#include <algorithm>
#include <stdexcept>

#include "base/text.h"

namespace vantik::bench {
namespace {

// The window around the base is lopsided: with a base at -15 LUFS a preset may lie anywhere from
// -25 to -10 LUFS, both ends included.
constexpr double kMostUnderBaseLu = 10;
constexpr double kMostOverBaseLu = 5;
constexpr double kMostClippingDb = 0.25;
constexpr double kHighestTruePeakDb = 0;
constexpr double kHighestSilencePeak = 1e-5;  // -100 dBFS
// The quiet music is played 12 dB lower, so 4 LU lets a third of that drop through.
constexpr double kMostQuietDropLu = 4;
constexpr double kLeastSiblingStepLu = 1;
constexpr double kLeastExtraBassDb = 1;

struct Siblings {
    std::string_view louder;
    std::string_view softer;
};

// Names must match the factory table exactly, case included, because `Named` throws on one it
// cannot find.
constexpr Siblings kSiblings[] = {
    {"Vexmor - AC Loud", "Vexmor - AC"},
    {"Vexmor - AC", "Vexmor - AC Soft"},
    {"Vexmor - All Program Loud", "Vexmor - All Program"},
    {"Vexmor - Country", "Vexmor - Country Soft"},
    {"Vexmor - Dance - Electro Loud", "Vexmor - Dance - Electro"},
    {"Vexmor - Jazz Hot", "Vexmor - Natural"},  // there is no plain jazz in this family
    {"Vexmor - Natural", "Vexmor - Jazz Soft"},
    {"Vexmor - Natural loud", "Vexmor - Natural"},
    {"Vexmor - Rock hot", "Vexmor - Rock"},
    {"TZ II - NW16 - Deep & Loud", "TZ II - NW16 - Deep"},
    {"TZ II - NW 19 - Jazz Hot v2", "TZ II - NW19 - Jazz v1"},
    {"TZ III - 3x6 - Classical Leveled", "TZ III - 3x6 - Classical Soft"},
    {"TZ III - 3x6 - Classical Leveled", "TZ III - 3x6 - Classical Soft - High Relief"},
};

// A case-sensitive substring search: "Deep & Loud" counts as "Deep", while "Natural loud" does not
// hold "Loud".
bool IsCalled(const MeasuredPreset& preset, std::string_view word) {
    return preset.Name().find(word) != std::string::npos;
}

/// 2 for the purist presets, 1 for the other classical ones, 0 for the rest.
int DynamicsRank(const MeasuredPreset& preset) {
    return IsCalled(preset, "Classical") + IsCalled(preset, "Purist");
}

class CChecker {
public:
    explicit CChecker(std::span<const MeasuredPreset> presets) : presets_(presets) {}

    // Callable on an rvalue only, because it moves the collected faults out and leaves the checker
    // spent.
    std::vector<std::string> Run() && {
        for (const MeasuredPreset& preset : presets_) {
            CheckOutput(preset);
            CheckLevel(preset);
            CheckCharacter(preset);
        }
        for (const auto& [louder, softer] : kSiblings) {
            const double stepLu = Named(louder).Lufs() - Named(softer).Lufs();
            Expect(stepLu >= kLeastSiblingStepLu, Named(louder), Concat("is not clearly louder than ", softer));
        }
        return std::move(faults_);
    }

private:
    void CheckOutput(const MeasuredPreset& preset) {
        Expect(preset.underCeiling, preset, "gives a sample that is not under the ceiling");
        Expect(preset.silencePeak <= kHighestSilencePeak, preset, "is not silent on silence");
        // The count includes the preset itself, so 1 means unique. When two presets share a
        // fingerprint, both are reported.
        Expect(std::ranges::count(presets_, preset.fingerprint, &MeasuredPreset::fingerprint) == 1, preset,
               "gives the same output as another preset");

        // The two bases are the yardsticks, and they leave their peaks to the clipper.
        if (&preset == &BaseOf(preset)) return;
        for (const Reading& reading : {preset.music, preset.speech}) {
            Expect(reading.clippingDb <= kMostClippingDb, preset, "drives the final clipper");
            Expect(reading.loudness.truePeakDb <= kHighestTruePeakDb, preset, "has a true peak over full scale");
        }
    }

    void CheckLevel(const MeasuredPreset& preset) {
        const MeasuredPreset& base = BaseOf(preset);
        Expect(preset.Lufs() >= base.Lufs() - kMostUnderBaseLu, preset, "is too quiet for its family");
        Expect(preset.Lufs() <= base.Lufs() + kMostOverBaseLu, preset, "is too loud for its family");

        const PresetRecord& values = preset.factory->preset;
        // Looks at the switch of the AGC that the preset uses, wideband or not; with that one off,
        // a quiet programme may stay quiet.
        if (values.setup.agc_usewide ? values.agcwide.on : values.agc.on) {
            // The base's own drop widens the limit: if the base lets 5 LU through, its family may
            // too, and the base itself cannot fail here.
            Expect(preset.QuietDropLu() <= std::max(kMostQuietDropLu, base.QuietDropLu()), preset,
                   "does not bring a quiet programme up");
        }
    }

    void CheckCharacter(const MeasuredPreset& preset) {
        if (IsCalled(preset, "Deep") || IsCalled(preset, "Dance") || IsCalled(preset, "Rap")) {
            Expect(preset.tone.low >= BaseOf(preset).tone.low + kLeastExtraBassDb, preset, "lacks bass");
        }
        for (const MeasuredPreset& other : presets_) {
            // A preset of rank 0 is compared across both families, a classical one only within its
            // own. So a purist preset must keep more range than the plain classical ones of its
            // family, but is not measured against those of the other.
            const bool comparable = DynamicsRank(other) == 0 || &BaseOf(other) == &BaseOf(preset);
            if (comparable && DynamicsRank(preset) > DynamicsRank(other)) {
                Expect(preset.music.loudness.rangeLu > other.music.loudness.rangeLu, preset,
                       Concat("keeps no more dynamics than ", other.Name()));
            }
        }
    }

    void Expect(bool holds, const MeasuredPreset& preset, std::string_view fault) {
        if (!holds) faults_.push_back(Concat(preset.Name(), " ", fault));
    }

    // Returns a reference into the span, not a copy, which is what lets the checks recognise a
    // base by comparing addresses.
    const MeasuredPreset& Named(std::string_view name) const {
        const auto found = std::ranges::find(presets_, name, &MeasuredPreset::Name);
        if (found == presets_.end()) throw std::logic_error(Concat("no factory preset is called ", name));
        return *found;
    }

    // Any name that does not start with "Vexmor" falls to the TZ II base, the TZ III presets
    // included.
    const MeasuredPreset& BaseOf(const MeasuredPreset& preset) const {
        return Named(preset.Name().starts_with("Vexmor") ? "Vexmor - Natural" : "TZ II - NW16 - Natural");
    }

    std::span<const MeasuredPreset> presets_;
    std::vector<std::string> faults_;
};

}  // namespace

std::vector<std::string> CheckPresets(std::span<const MeasuredPreset> presets) {
    return CChecker(presets).Run();
}

}  // namespace vantik::bench
