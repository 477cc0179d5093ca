#pragma once

#include "programme.h"

// What a host pays, measured through the C interface of the library at chunk 64.
namespace vantik::bench {

inline constexpr int kChunkFrames = 64;
inline constexpr double kChunkSeconds = double{kChunkFrames} / kRateHz;

/// The resident memory of one more instance that has played and has a client. Memory that the process has freed
/// before would be used again and not be counted, so measure this first.
double BytesPerFurtherInstance(const Programme& programme);

/// The CPU time of each of eight instances on eight threads, over that of one alone.
double EightInstancesOverOne(const Programme& programme);

/// The CPU time of one chunk, in seconds.
struct ChunkTimes {
    double median = 0;
    double rare = 0;  ///< the 99.9th percentile
};

/// Plays in real time, while a client polls and loads one factory preset after the other.
ChunkTimes MeasureChunks(const Programme& programme);

/// What changes on air, again and again, every half second.
enum class Transition {
    StageSwitch,  ///< every stage that fades its effect, all at once, and back
    PresetLoad,   ///< one factory preset after the other, each crossfading in from the one before
};

/// Plays in real time through the transitions. Returns the CPU time of the costliest chunk while one runs, in seconds.
double WorstChunkInTransition(const Programme& programme, Transition transition);

/// The update thread's CPU time for one command, in seconds.
struct CommandCosts {
    double idleChange = 0;
    double set = 0;
    double presetLoad = 0;
};

CommandCosts MeasureCommands();

}  // namespace vantik::bench
