#pragma once

#include <vector>

// Real music and speech to measure with, from the packages of scripts/bench-packages.txt.
// The loaders throw `std::runtime_error` when one of those is missing.
namespace vantik::bench {

inline constexpr int kRateHz = 48000;
inline constexpr int kChannels = 2;

/// Interleaved stereo at `kRateHz`.
using Programme = std::vector<float>;

/// The loudness at which the music and the speech are delivered.
inline constexpr double kProgrammeLufs = -18;

/// Ten seconds from each of four rock songs, from a soft opening to a dense chorus, at their own relative levels.
Programme LoadMusic();

/// 25 seconds of a novel read aloud, at the loudness above in its mean of the two channels: the reader left of
/// centre, and a room's echoes that differ between the channels.
Programme LoadSpeech();

Programme Silence(int seconds);

Programme Amplified(Programme programme, double gainDb);

/// Both channels the mean of the two.
Programme Mono(Programme programme);

/// The right channel turned upside down, so that a mono programme has no L+R left.
Programme RightInverted(Programme programme);

/// The right channel silent, the left as it was.
Programme LeftOnly(Programme programme);

/// A sine of `amplitude` on both channels.
Programme Tone(double hz, double amplitude, double seconds);

/// The first `seconds`, or all when it is shorter.
Programme Trimmed(Programme programme, double seconds);

}  // namespace vantik::bench
