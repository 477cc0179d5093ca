// Measures every factory preset and prints the tables of docs/presets.md. Fails when one breaks a promise made there.
// Usage: vantik-presets [THREADS]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include "base/json.h"
#include "preset_conditions.h"

namespace vantik::bench {
namespace {

std::vector<MeasuredPreset> MeasureAll(std::size_t threads) {
    const Programme music = LoadMusic();
    const Programme speech = LoadSpeech();
    const auto factory = GetFactoryPresets();

    // Sized before the threads start, so each writes to its own elements without a lock and
    // nothing is reallocated under them.
    std::vector<MeasuredPreset> presets(factory.size());
    const auto measureShare = [&](std::size_t first) {
        // Each thread strides through the table: with 4 threads, the second takes rows 1, 5, 9 and
        // so on. No row is taken twice, and a thread beyond the number of rows does nothing.
        for (std::size_t row = first; row < factory.size(); row += threads) {
            presets[row] = {MeasurePreset(factory[row].preset, music, speech), &factory[row]};
        }
    };
    // Declared after the data the threads use, so that if something throws, these futures are
    // destroyed first and wait for their threads while that data still exists.
    std::vector<std::future<void>> shares;
    for (std::size_t first = 0; first < threads; ++first) {
        shares.push_back(std::async(std::launch::async, measureShare, first));
    }
    // `get` also rethrows here what a measurement threw on its thread.
    for (auto& share : shares) share.get();
    return presets;
}

/// What each preset is meant to sound like, by name. The line stands beside its values; the library passes over it.
std::map<std::string, std::string> ReadIntentions() {
    std::map<std::string, std::string> sounds;
    for (const EmbeddedFile& file : FactoryPresetFiles()) {
        const Json data = ParseJson(file.content).value();
        // A file whose top level is not an array is left out.
        if (!data.IsArray()) continue;
        for (const Json& row : data.GetArray()) {
            // `emplace` keeps the first entry when a name occurs twice.
            sounds.emplace(FindString(row, "name").value(), FindString(row, "sound").value());
        }
    }
    return sounds;
}

void PrintRow(const MeasuredPreset& preset, const std::string& sound) {
    const auto& [loudness, limitingDb, clippingDb] = preset.music;
    std::printf("| %s |", preset.Name().c_str());
    // The order must match the header that `PrintTables` writes: ten figures between the name and
    // the sound.
    for (const double value :
         {loudness.integratedLufs, loudness.rangeLu, loudness.truePeakDb, preset.tone.low, preset.tone.mid,
          preset.tone.high, limitingDb, clippingDb, preset.QuietDropLu(), preset.speech.loudness.integratedLufs}) {
        // 0.05 is where rounding to one decimal stops giving zero: -0.04 is printed as 0.0, -0.06
        // as -0.1.
        std::printf(" %.1f |", std::abs(value) < 0.05 ? 0 : value);  // never "-0.0"
    }
    std::printf(" %s |\n", sound.c_str());
}

void PrintTables(std::span<const MeasuredPreset> presets) {
    const auto sounds = ReadIntentions();
    std::vector<std::string> libraries;
    // Collects the libraries in order of first appearance, so the presets of one library need not
    // lie together in the table.
    for (const MeasuredPreset& preset : presets) {
        const std::string& library = preset.factory->library.front();
        if (std::ranges::count(libraries, library) == 0) libraries.push_back(library);
    }
    for (const std::string& library : libraries) {
        std::printf("\n### %s\n\n", library.c_str());
        std::puts("| Preset | Loudness | Range | Peak | Low | Mid | High | Limit | Clip | Drop | Speech | Sound |");
        std::puts("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|");
        for (const MeasuredPreset& preset : presets) {
            // `at` throws for a preset without a described sound, which ends the program with an
            // error rather than an empty cell.
            if (preset.factory->library.front() == library) PrintRow(preset, sounds.at(preset.Name()));
        }
    }
}

}  // namespace
}  // namespace vantik::bench

int main(int argc, char** argv) try {
    using namespace vantik::bench;

    // `hardware_concurrency` may return 0 when the number is unknown, hence the lower limit of 1.
    // `atoi` gives 0 for text that is no number, which the next check refuses.
    const int threads = argc > 1 ? std::atoi(argv[1]) : std::max<int>(std::thread::hardware_concurrency(), 1);
    if (argc > 2 || threads < 1) throw std::invalid_argument("the only argument is the number of threads");

    const auto presets = MeasureAll(threads);
    PrintTables(presets);

    // Checked after the tables are out, so the figures can still be read when a condition fails.
    // The faults go to stderr and stay out of the tables on stdout.
    const auto faults = CheckPresets(presets);
    for (const std::string& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
    return faults.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
} catch (const std::exception& error) {
    std::fprintf(stderr, "vantik-presets: %s\n", error.what());
    return EXIT_FAILURE;
}
