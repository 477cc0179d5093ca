// Measures the whole chain and the library, and prints the table of docs/speed.md.
// With --levels it only lists the CPU levels that this processor can run.

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/text.h"
#include "chain_costs.h"
#include "host_costs.h"
#include "platform/cpu_level.h"
#include "storage/factory_presets.h"
#include "vantik/vantik.h"
#include "yardstick.h"

namespace vantik::bench {
namespace {

// Builds one sixty-second programme of music and speech, takes all measurements, and only then
// prints two Markdown tables. `Measure` fills a `Results` that both printers read: `PrintChain`
// shows the chain's costs with one column per CPU level, `PrintHost` the costs of the host's calls
// in a single column. The yardstick and the chain run over the same programme, so their quotient
// does not depend on its length.
constexpr int kProgrammeSeconds = 60;
// Indexed by level - 1: level 1 is `Baseline`, level 3 is `AVX-512`. A further CPU level needs a
// name here, because both printers reach into this array by the number of measured levels.
constexpr std::array kLevelNames{"Baseline", "AVX2", "AVX-512"};

struct Results {
    double bytesPerInstance = 0;
    double yardstickSeconds = 0;
    std::vector<ChainCosts> levels;  ///< from the baseline up to this processor's
    ChunkTimes chunks;
    double switchChunk = 0;
    double loadChunk = 0;
    double eightOverOne = 0;
    CommandCosts commands;
};

// `resize` cuts a longer programme and fills up a shorter one with zeros, so the result lasts
// exactly `kProgrammeSeconds`. `kMsPerSecond` in `PrintChain` divides by that length and would be
// wrong for another.
Programme MusicThenSpeech() {
    Programme programme = LoadMusic();
    const Programme speech = LoadSpeech();
    programme.insert(programme.end(), speech.begin(), speech.end());
    programme.resize(kProgrammeSeconds * kRateHz * kChannels);
    return programme;
}

Results Measure(const Programme& programme) {
    Results results;
    results.bytesPerInstance = BytesPerFurtherInstance(programme);
    // The yardstick's rounds lie between the chain's, so that no busy spell of the machine spoils them all.
    results.yardstickSeconds = YardstickSeconds(programme);
    for (int level = 1; level <= platform::GetCpuLevel(); ++level) {
        results.levels.push_back(MeasureChain(programme, level));
        // The smallest of all rounds counts, as other load on the machine tends to add time. With
        // three levels the yardstick runs four times.
        results.yardstickSeconds = std::min(results.yardstickSeconds, YardstickSeconds(programme));
    }
    results.chunks = MeasureChunks(programme);
    results.switchChunk = WorstChunkInTransition(programme, Transition::StageSwitch);
    results.loadChunk = WorstChunkInTransition(programme, Transition::PresetLoad);
    results.eightOverOne = EightInstancesOverOne(programme);
    results.commands = MeasureCommands();
    return results;
}

/// A row of the table: `must` and `aim` are upper limits.
struct Row {
    std::string measure;
    // Goes to `printf` with one `double`, so it must hold exactly one floating-point conversion; a
    // unit may follow it.
    const char* format = "%.2f";
    // The limits are text, printed as it stands: nothing here compares a value with them, and a
    // row without one gets an empty cell.
    const char* must = "";
    const char* aim = "";

    // Each value closes its own cell, so there must be as many values as columns in
    // `PrintHeading`. Limits of 1.4 and 1.15 with the value 1.234 end the row in `| 1.4 | 1.15 |
    // 1.23 |`.
    void Print(const std::vector<double>& values) const {
        std::printf("| %s | %s | %s |", measure.c_str(), must, aim);
        for (const double value : values) {
            std::printf(" ");
            std::printf(format, value);
            std::printf(" |");
        }
        std::printf("\n");
    }
};

void PrintHeading(const std::vector<std::string>& columns) {
    std::printf("\n| Measure | Must | Aim | %s |\n|---|---|---|", Join(columns, " | ").c_str());
    for (std::size_t column = 0; column < columns.size(); ++column) std::printf("---|");
    std::printf("\n");
}

void PrintChain(const std::vector<ChainCosts>& levels, double yardstickSeconds) {
    const auto each = [&](double ChainCosts::*member, double scale = 1) {
        std::vector<double> values;
        for (const ChainCosts& level : levels) values.push_back(level.*member * scale);
        return values;
    };
    const std::string preset = Concat('"', DefaultFactoryPreset().name, '"');
    // Turns CPU seconds for the whole programme into milliseconds per second of audio: 3 s become
    // 3 * 1000 / 60 = 50 ms.
    constexpr double kMsPerSecond = 1000.0 / kProgrammeSeconds;

    PrintHeading({kLevelNames.begin(), kLevelNames.begin() + levels.size()});
    Row{preset + ", CPU per second of audio", "%.1f ms"}.Print(each(&ChainCosts::seconds, kMsPerSecond));
    Row{preset + " against the yardstick", "%.2f", "0.75", "0.4"}.Print(
        each(&ChainCosts::seconds, 1 / yardstickSeconds));
    Row{"the costliest factory preset against the yardstick", "%.2f", "1.25", "0.6"}.Print(
        each(&ChainCosts::costliestSeconds, 1 / yardstickSeconds));
    Row{"silence after loud programme, against programme", "%.2f", "1.1"}.Print(
        each(&ChainCosts::silenceOverProgramme));
    Row{"chunk 32 against chunk 256", "%.2f", "1.4", "1.15"}.Print(each(&ChainCosts::chunk32Over256));
    // The same preset at every level, where there is one.
    const bool compressorOff = !levels.empty() && levels.front().compressorOffOverOn;
    // Only the first level is asked, yet the value is dereferenced for each: `MeasureChain` must
    // give it at all levels or at none.
    if (compressorOff) {
        std::vector<double> values;
        for (const ChainCosts& level : levels) values.push_back(*level.compressorOffOverOn);
        Row{"the six-band compressor off with its bands split, against it on", "%.2f"}.Print(values);
    }

    std::printf("\nThe yardstick takes %.1f ms per second of audio. The costliest preset:\n",
                yardstickSeconds * kMsPerSecond);
    for (std::size_t level = 0; level < levels.size(); ++level) {
        std::printf("- %s: \"%s\"\n", kLevelNames[level], levels[level].costliestPreset.c_str());
    }
    if (compressorOff) {
        std::printf("The compressor is switched off in \"%s\".\n", levels.front().compressorOffPreset.c_str());
    } else {
        std::printf(
            "No factory preset keeps its six bands split with the compressor off: that cost is not measured.\n");
    }
}

void PrintHost(const Results& results) {
    // Serves two ways: seconds are multiplied by it to give microseconds, bytes divided by it to
    // give megabytes of a million bytes.
    constexpr double kMillion = 1e6;
    // These costs are not taken per level, so their column bears the name of the highest level
    // measured. `levels` must not be empty, or the index would wrap round.
    PrintHeading({kLevelNames[results.levels.size() - 1]});
    Row{"one chunk in real time while a client polls and loads presets: median", "%.0f us"}.Print(
        {results.chunks.median * kMillion});
    Row{"the same: 99.9th percentile", "%.0f us", "267 us", "133 us"}.Print({results.chunks.rare * kMillion});
    Row{"the costliest chunk while stages fade in and out after a switch", "%.0f us", "267 us"}.Print(
        {results.switchChunk * kMillion});
    Row{"the costliest chunk while a new preset crossfades in", "%.0f us", "267 us"}.Print(
        {results.loadChunk * kMillion});
    Row{"eight instances on eight threads, CPU each against one alone", "%.2f", "1.25"}.Print({results.eightOverOne});
    Row{"resident memory per further instance", "%.1f MB", "25 MB", "20 MB"}.Print(
        {results.bytesPerInstance / kMillion});
    Row{"idle `change`, update-thread CPU", "%.0f us", "100 us", "30 us"}.Print(
        {results.commands.idleChange * kMillion});
    Row{"`set` of one preset value, update-thread CPU", "%.0f us"}.Print({results.commands.set * kMillion});
    Row{"`factoryload`, update-thread CPU", "%.0f us"}.Print({results.commands.presetLoad * kMillion});
}

}  // namespace
}  // namespace vantik::bench

int main(int argc, char** argv) {
    using namespace vantik::bench;
    if (argc == 2 && std::string_view(argv[1]) == "--levels") {
        for (int level = 1; level <= vantik::platform::GetCpuLevel(); ++level) std::printf("%d\n", level);
        return 0;
    }
    if (argc > 1) {
        // Anything else, `--help` among it, is not a run: the bench takes minutes and loads the whole machine.
        const bool help = argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h");
        // Help that was asked for goes to standard output and ends with 0. A wrong call ends with
        // 2, which tells it from the 1 of a failed measurement.
        std::fprintf(help ? stdout : stderr,
                     "usage: vantik-speed           measure the chain and the host calls, and print the rows\n"
                     "       vantik-speed --levels  print the vector levels this machine runs, one a line\n");
        return help ? 0 : 2;
    }

    std::signal(SIGPIPE, SIG_IGN);            // a yardstick that ends early is reported
    vantik_SetLogSeverity(VANTIK_LOG_FATAL);  // the instances have no state to load, and play too fast
    try {
        // All measuring ends before the first row is printed, so a failure there leaves no half
        // table on standard output.
        const Results results = Measure(MusicThenSpeech());
        PrintChain(results.levels, results.yardstickSeconds);
        PrintHost(results);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
