#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What a change does to real programme: the programme through an instance with the change, against the same
// programme without it and with each preset on air alone from the start. Levels are read in 50 ms windows.
namespace vantik::bench {

/// A JSON command, sent before the chunk that holds the host frame `frame`.
struct TimedCommand {
    int frame;
    std::string command;
};

/// One run through a fresh instance: `setup` before the first chunk, then the commands at their frames.
struct ProgrammeRun {
    std::vector<std::string> setup;
    std::vector<TimedCommand> commands = {};
    bool keepOutput = false;
    bool measureResidue = false;
    /// Start-up parameters of the instance, such as plug-ins to load.
    std::vector<std::pair<std::string, std::string>> parameters = {};
    /// Which of `commands` the change is: the levels after it are read from its chunk on, and the run is the same as
    /// one without it up to there. The commands before it are edits that should change nothing heard.
    std::size_t change = 0;
    /// On the thread that plays the run, before the instance is made and after its last chunk: what a plug-in of the
    /// probe's own needs, and what it counted.
    std::function<void()> starting = {};
    std::function<std::vector<std::int64_t>()> finished = {};
};

/// The output of a run, window by window from the programme's start.
struct RunLevels {
    std::vector<double> level;           ///< dBFS, RMS of both channels in each 50 ms window
    std::vector<double> shortLevel;      ///< the same in 5 ms windows
    std::vector<double> peak;            ///< dBFS, the peak of either channel in each 50 ms window
    std::vector<double> residue;         ///< dBFS, the same above 6 kHz, where the run measures it
    std::vector<std::uint64_t> digests;  ///< of every sample up to the end of each 50 ms window
    std::vector<float> output;           ///< interleaved, when the run asked to keep it
    int changeFrame = -1;                ///< the first frame of the chunk in which the change went in
    int latencyFrames = 0;               ///< as the instance reports it at the end
    bool answered = true;                ///< every command was answered without an error
    std::vector<std::int64_t> counts;    ///< what the run's `finished` gave
};

/// `programme` is interleaved stereo at 48 kHz; what is left over a whole chunk at its end is not played.
RunLevels PlayProgramme(const std::vector<float>& programme, const ProgrammeRun& run, int chunkFrames);

inline constexpr int kProbeRateHz = 48000;
inline constexpr int kLevelWindowFrames = kProbeRateHz / 20;
inline constexpr int kShortWindowFrames = kProbeRateHz / 200;
/// Windows where both runs compared lie under this are not heard, and not compared.
inline constexpr double kAudibleDbfs = -45;

/// How far one run's level strays from others', in dB; both are 0 when it never strays that way.
struct Straying {
    double over = 0;   ///< the most it lies above
    double under = 0;  ///< the most it lies below
    double Worst() const { return over > under ? over : -under; }
};

/// Against the same programme without the change, over the windows from `fromSeconds` to `toSeconds` after the
/// change where either run is above `kAudibleDbfs`.
Straying AgainstRun(const RunLevels& run, const RunLevels& without, double fromSeconds, double toSeconds);

/// Over the louder and under the quieter of two presets' own runs, in the `seconds` after the change, wherever either
/// of them is above `kAudibleDbfs`.
Straying BetweenRuns(const RunLevels& run, const RunLevels& first, const RunLevels& second, double seconds);

/// The deepest 5 ms window under the quieter of two runs' windows at the same time, in dB, over `seconds` after the
/// change: what a steady tone shows of a fade that cancels.
double DeepestDip(const RunLevels& run, const RunLevels& first, const RunLevels& second, double seconds);

/// A run whose 5 ms windows are the quieter of two runs' at the same time, to take the dips of a change against three
/// runs; the rest is `first`'s.
RunLevels Quieter(const RunLevels& first, const RunLevels& second);

/// The peak of either channel from the change to `seconds` after it, dBFS.
double PeakAfter(const RunLevels& run, int changeFrame, double seconds);

/// The same of what lies above 6 kHz, where the run measures it: what a click leaves on a low tone.
double ResidueAfter(const RunLevels& run, int changeFrame, double fromSeconds, double toSeconds);

/// The run is the same sample for sample as `without` up to the chunk of the change.
bool SameUpToChange(const RunLevels& run, const RunLevels& without);

/// How well the output matches the programme at each lag up to `longest` host frames, from `fromSeconds` to
/// `toSeconds` into it: normalised, on the frames' differences of L+R, which stress the highs, so that each copy is a
/// narrow peak. Needs the run's output; frames too early to look `longest` back, or past the end of either, are left
/// out.
std::vector<double> LagMatches(const RunLevels& run, const std::vector<float>& programme, int longest,
                               double fromSeconds, double toSeconds);

/// How well the difference of two runs matches the programme at each lag up to `longest` host frames, over the frames
/// from `first` to `end`, each channel against its own, on the frames' differences. Where a run fades from or to a run
/// that stays as it was, what is left of the difference is the signal that the fade brings in or takes out, whose copy
/// of the programme is exact: its peak is where that signal stands. Frames too early to look `longest` back, or past
/// the end of any of the three, are left out.
struct DifferenceMatch {
    std::vector<double> sums;    ///< each lag's sum of products
    std::vector<double> scaled;  ///< the same over the powers of the difference and the programme it meets, -1 to 1
};
DifferenceMatch DifferenceMatches(const RunLevels& run, const RunLevels& staying, const std::vector<float>& programme,
                                  int longest, std::size_t first, std::size_t end);

/// The lag, in host frames up to `longest`, at which the output's L+R best matches the programme's, from `fromSeconds`
/// to `toSeconds` into it; needs the run's output.
int LagBehind(const RunLevels& run, const std::vector<float>& programme, int longest, double fromSeconds,
              double toSeconds);

}  // namespace vantik::bench
