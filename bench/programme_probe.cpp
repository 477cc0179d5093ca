/*
 * Plays a programme chunk by chunk through one plug-in instance, sending commands as their frames
 * come due, and boils the output down to levels, peaks, digests and optional residue per window.
 * The comparing functions then work on these results alone, lining runs up by window index and
 * counting their seconds from the frame of the change. The functions that look for a lag need the
 * samples themselves, so their runs must be played with `keepOutput`.
 */
#include "programme_probe.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "probe_instance.h"
#include "residue_filter.h"

namespace vantik::bench {
namespace {

// Samples are interleaved left and right, so frame f starts at sample 2 * f in the programme and
// in the kept output.
constexpr int kChannels = 2;
// Stands in for the logarithm of zero, and is what the peak and residue searches return when their
// span holds no window.
constexpr double kSilentDb = -200;

// `samples` counts both channels: a window of 100 frames whose 200 samples are all 0.1 sums to 2
// and gives -20 dB.
double PowerDb(double sumOfSquares, int samples) {
    return sumOfSquares > 0 ? 10 * std::log10(sumOfSquares / samples) : kSilentDb;
}

/// FNV-1a over the bits of each sample.
std::uint64_t Digest(std::uint64_t digest, float sample) {
    // Taking the bits makes the digest a test of exact equality: even 0.0 and -0.0 differ.
    digest ^= std::bit_cast<std::uint32_t>(sample);
    return digest * 0x100000001b3;
}

/// Window indices from the change's window for `seconds`, within what both runs hold.
struct Span {
    std::size_t first;
    std::size_t end;
};

// The range is half open and empty when it starts past `available`. The division rounds down, so
// the first window may begin before the change: frame 2500 with windows of 1000 frames gives
// window 2, which starts at frame 2000. The time asked for must not lie before the programme's
// start, as the result is unsigned.
Span WindowsAfter(int changeFrame, double fromSeconds, double toSeconds, std::size_t available, int windowFrames) {
    const auto at = [&](double seconds) {
        return static_cast<std::size_t>((changeFrame + seconds * kProbeRateHz) / windowFrames);
    };
    return {std::min(at(fromSeconds), available), std::min(at(toSeconds), available)};
}

}  // namespace

RunLevels PlayProgramme(const std::vector<float>& programme, const ProgrammeRun& run, int chunkFrames) {
    RunLevels levels;
    if (run.starting) run.starting();
    // Declared before the instance, so the parameters are freed only after the instance is gone.
    const std::unique_ptr<vantik_Parameters, decltype(&vantik_FreeParameters)> parameters(vantik_NewParameters(),
                                                                                          vantik_FreeParameters);
    for (const auto& [key, value] : run.parameters) vantik_SetParameter(parameters.get(), key.c_str(), value.c_str());
    const CInstance instance(chunkFrames, parameters.get());
    // `&=` does not short-circuit, so the remaining commands are still sent after one fails, and
    // the failure stays recorded.
    for (const std::string& command : run.setup) levels.answered &= instance.Do(command);

    // Only whole chunks are played: 1000 frames at chunk 64 become 960, and commands due after
    // those are not sent.
    const int frames = static_cast<int>(programme.size() / kChannels) / chunkFrames * chunkFrames;
    float* in = vantik_GetBufferIn(instance.Process());
    const float* out = vantik_GetBufferOut(instance.Process());
    if (run.keepOutput) levels.output.reserve(static_cast<std::size_t>(frames) * kChannels);
    double power = 0, shortPower = 0, peak = 0, residue = 0;
    std::array<CResidueFilter, 2> filters;
    // Unlike the power and the peak, the digest is not reset between windows, so each stored value
    // covers the whole output from the first frame.
    std::uint64_t digest = 0xcbf29ce484222325;
    std::size_t next = 0;  // of the commands, which come in the order of their frames
    for (int at = 0; at < frames; at += chunkFrames) {
        // A command goes out before the chunk that holds its frame: at chunk 64, one for frame 100
        // is sent before the chunk starting at 64. Commands out of order would be held up behind a
        // later one.
        for (; next < run.commands.size() && run.commands[next].frame < at + chunkFrames; ++next) {
            levels.answered &= instance.Do(run.commands[next].command);
            // Keeps the start of the chunk, where the command really took effect, and not the
            // frame it was asked for.
            if (next == run.change) levels.changeFrame = at;
        }
        std::memcpy(in, programme.data() + static_cast<std::size_t>(at) * kChannels,
                    sizeof(float) * kChannels * chunkFrames);
        vantik_ProcessAudio(instance.Process(), nullptr, nullptr);
        for (int i = 0; i < chunkFrames; ++i) {
            const float left = out[kChannels * i], right = out[kChannels * i + 1];
            const double squares = double{left} * left + double{right} * right;
            power += squares;
            shortPower += squares;
            peak = std::max({peak, std::abs(double{left}), std::abs(double{right})});
            if (run.measureResidue) {
                residue = std::max({residue, std::abs(filters[0].Filter(left)), std::abs(filters[1].Filter(right))});
            }
            digest = Digest(Digest(digest, left), right);
            const int frame = at + i + 1;
            // Windows are closed by counting frames inside the chunk, so their bounds are the same
            // at every chunk size and may fall in the middle of a chunk.
            if (frame % kShortWindowFrames == 0) {
                levels.shortLevel.push_back(PowerDb(shortPower, kChannels * kShortWindowFrames));
                shortPower = 0;
            }
            if (frame % kLevelWindowFrames == 0) {
                levels.level.push_back(PowerDb(power, kChannels * kLevelWindowFrames));
                levels.peak.push_back(peak > 0 ? 20 * std::log10(peak) : kSilentDb);
                levels.digests.push_back(digest);
                if (run.measureResidue) levels.residue.push_back(residue > 0 ? 20 * std::log10(residue) : kSilentDb);
                power = peak = residue = 0;
            }
        }
        if (run.keepOutput) levels.output.insert(levels.output.end(), out, out + kChannels * chunkFrames);
    }
    // Read after the last chunk, so it is the delay reported at the end of the run, with the setup
    // and the sent commands applied.
    levels.latencyFrames = static_cast<int>(vantik_GetEstimatedDelay(instance.Process()));
    if (run.finished) levels.counts = run.finished();
    return levels;
}

// Finds the largest excess in each direction separately, so a run that is first too loud and then
// too quiet shows both. A window at -20 dB against -23 dB counts as 3 dB over.
Straying AgainstRun(const RunLevels& run, const RunLevels& without, double fromSeconds, double toSeconds) {
    Straying straying;
    const Span span = WindowsAfter(run.changeFrame, fromSeconds, toSeconds,
                                   std::min(run.level.size(), without.level.size()), kLevelWindowFrames);
    for (std::size_t w = span.first; w < span.end; ++w) {
        // A window is skipped only when neither run is above the threshold; a dropout in one of
        // them still counts.
        if (std::max(run.level[w], without.level[w]) <= kAudibleDbfs) continue;
        straying.over = std::max(straying.over, run.level[w] - without.level[w]);
        straying.under = std::max(straying.under, without.level[w] - run.level[w]);
    }
    return straying;
}

// Measures how far the run leaves the band between two references. With those at -18 and -24 dB, a
// window at -26 dB is 2 dB under, while one at -20 dB lies inside and raises neither figure above
// zero.
Straying BetweenRuns(const RunLevels& run, const RunLevels& first, const RunLevels& second, double seconds) {
    Straying straying;
    const std::size_t available = std::min({run.level.size(), first.level.size(), second.level.size()});
    const Span span = WindowsAfter(run.changeFrame, 0, seconds, available, kLevelWindowFrames);
    for (std::size_t w = span.first; w < span.end; ++w) {
        const double louder = std::max(first.level[w], second.level[w]);
        const double quieter = std::min(first.level[w], second.level[w]);
        if (louder <= kAudibleDbfs) continue;
        straying.over = std::max(straying.over, run.level[w] - louder);
        straying.under = std::max(straying.under, quieter - run.level[w]);
    }
    return straying;
}

// Uses the short windows, which catch brief gaps, and compares with the quieter reference. The
// result starts at 0, so a run that never falls below that reference reports no dip.
double DeepestDip(const RunLevels& run, const RunLevels& first, const RunLevels& second, double seconds) {
    double deepest = 0;
    const std::size_t available = std::min({run.shortLevel.size(), first.shortLevel.size(), second.shortLevel.size()});
    const Span span = WindowsAfter(run.changeFrame, 0, seconds, available, kShortWindowFrames);
    for (std::size_t w = span.first; w < span.end; ++w) {
        deepest = std::max(deepest, std::min(first.shortLevel[w], second.shortLevel[w]) - run.shortLevel[w]);
    }
    return deepest;
}

// Only the short levels are merged; everything else is copied from `first`, as are short windows
// past the end of `second`. The result can serve as a reference for `DeepestDip`, which reads
// nothing else from its references.
RunLevels Quieter(const RunLevels& first, const RunLevels& second) {
    RunLevels quieter = first;
    for (std::size_t w = 0; w < std::min(first.shortLevel.size(), second.shortLevel.size()); ++w) {
        quieter.shortLevel[w] = std::min(first.shortLevel[w], second.shortLevel[w]);
    }
    return quieter;
}

// The change frame is passed in, so that a run without a change of its own can be read over the
// same stretch.
double PeakAfter(const RunLevels& run, int changeFrame, double seconds) {
    const Span span = WindowsAfter(changeFrame, 0, seconds, run.peak.size(), kLevelWindowFrames);
    double peak = kSilentDb;
    for (std::size_t w = span.first; w < span.end; ++w) peak = std::max(peak, run.peak[w]);
    return peak;
}

// A run played without `measureResidue` has no residue windows and gives the silent floor.
double ResidueAfter(const RunLevels& run, int changeFrame, double fromSeconds, double toSeconds) {
    const Span span = WindowsAfter(changeFrame, fromSeconds, toSeconds, run.residue.size(), kLevelWindowFrames);
    double peak = kSilentDb;
    for (std::size_t w = span.first; w < span.end; ++w) peak = std::max(peak, run.residue[w]);
    return peak;
}

// One comparison is enough because the digest runs on from the start: with windows of 1000 frames
// and a change at 2500, the second digest covers frames 0 to 1999. Frames between that bound and
// the change are not compared, and a change within the first window gives true. A run too short to
// hold the window gives false.
bool SameUpToChange(const RunLevels& run, const RunLevels& without) {
    const std::size_t windows = static_cast<std::size_t>(run.changeFrame / kLevelWindowFrames);
    if (windows == 0) return true;
    return windows <= run.digests.size() && windows <= without.digests.size() &&
           run.digests[windows - 1] == without.digests[windows - 1];
}

// Correlates the output with the programme delayed by each lag from 0 to `longest`, scaled to lie
// between -1 and 1. Starting no earlier than frame `longest` + 1 keeps the earliest read, one
// frame before the lagged one, inside the programme.
std::vector<double> LagMatches(const RunLevels& run, const std::vector<float>& programme, int longest,
                               double fromSeconds, double toSeconds) {
    // The frames' differences stress the highs, whose phase the stages' filters turn least, so that the lag of the
    // whole sound stands out from the pitch of a voice.
    const auto first = static_cast<std::size_t>(std::max(fromSeconds * kProbeRateHz, longest + 1.0));
    const std::size_t end = std::min({run.output.size() / kChannels, programme.size() / kChannels,
                                      static_cast<std::size_t>(toSeconds * kProbeRateHz)});
    // Adds both channels before taking the difference, so content that is opposite in left and
    // right cancels out.
    const auto sum = [](const std::vector<float>& samples, std::size_t frame) {
        const std::size_t at = kChannels * frame;
        return double{samples[at]} + samples[at + 1] - samples[at - kChannels] - samples[at - kChannels + 1];
    };
    double output = 0;
    for (std::size_t frame = first; frame < end; ++frame) output += sum(run.output, frame) * sum(run.output, frame);
    std::vector<double> matches(static_cast<std::size_t>(longest) + 1);
    for (int lag = 0; lag <= longest; ++lag) {
        double match = 0, input = 0;
        for (std::size_t frame = first; frame < end; ++frame) {
            const double x = sum(programme, frame - static_cast<std::size_t>(lag));
            match += sum(run.output, frame) * x;
            input += x * x;
        }
        // The input's energy is summed anew for each lag because the lagged stretch moves; silence
        // on either side gives 0 instead of a division by zero.
        matches[static_cast<std::size_t>(lag)] = output > 0 && input > 0 ? match / std::sqrt(output * input) : 0;
    }
    return matches;
}

// Correlates what the change added or removed, the run minus the one that stayed, with the
// programme at each lag. Channels are multiplied separately and then summed, so an inverted
// channel does not cancel the other. Both runs must have kept their output.
DifferenceMatch DifferenceMatches(const RunLevels& run, const RunLevels& staying, const std::vector<float>& programme,
                                  int longest, std::size_t first, std::size_t end) {
    const auto step = [](const std::vector<float>& samples, std::size_t frame, int channel) {
        const std::size_t at = kChannels * frame + static_cast<std::size_t>(channel);
        return double{samples[at]} - samples[at - kChannels];
    };
    const auto difference = [&](std::size_t frame, int channel) {
        return step(run.output, frame, channel) - step(staying.output, frame, channel);
    };
    // Leaves room for the longest lag and the frame before it; if nothing remains up to `end`, all
    // matches are 0.
    first = std::max(first, static_cast<std::size_t>(longest) + 1);
    end =
        std::min({end, run.output.size() / kChannels, staying.output.size() / kChannels, programme.size() / kChannels});
    double output = 0;
    for (std::size_t frame = first; frame < end; ++frame) {
        for (const int channel : {0, 1}) output += difference(frame, channel) * difference(frame, channel);
    }
    DifferenceMatch matches{std::vector<double>(static_cast<std::size_t>(longest) + 1),
                            std::vector<double>(static_cast<std::size_t>(longest) + 1)};
    for (int lag = 0; lag <= longest; ++lag) {
        double match = 0, input = 0;
        for (std::size_t frame = first; frame < end; ++frame) {
            for (const int channel : {0, 1}) {
                const double x = step(programme, frame - static_cast<std::size_t>(lag), channel);
                match += difference(frame, channel) * x;
                input += x * x;
            }
        }
        const auto at = static_cast<std::size_t>(lag);
        // The raw sum keeps the size of the difference, which the scaled figure divides out.
        matches.sums[at] = match;
        matches.scaled[at] = output > 0 && input > 0 ? match / std::sqrt(output * input) : 0;
    }
    return matches;
}

int LagBehind(const RunLevels& run, const std::vector<float>& programme, int longest, double fromSeconds,
              double toSeconds) {
    const auto matches = LagMatches(run, programme, longest, fromSeconds, toSeconds);
    const auto best = std::ranges::max_element(matches);
    // Of equal matches the smallest lag wins. When no lag correlates positively, as with silent
    // output, the answer is 0, which therefore can also mean that nothing was found.
    return *best > 0 ? static_cast<int>(best - matches.begin()) : 0;
}

}  // namespace vantik::bench
