#pragma once

#include <cstddef>

#include "loudness_meter.h"
#include "params/preset.h"
#include "programme.h"

namespace vantik::bench {

/// How far the second playing of the music lies under the first.
inline constexpr double kQuietDropDb = 12;

/// A level in dB for each of three bands, which meet at 150 Hz and 4 kHz.
struct Balance {
    double low = 0;
    double mid = 0;
    double high = 0;
};

/// What a preset makes of one programme, once it has settled.
struct Reading {
    Loudness loudness;
    double limitingDb = 0;  ///< the mean gain reduction of the whole final limiter
    double clippingDb = 0;  ///< the part of it that is left to the clipper or the post stage
};

struct PresetReadings {
    Reading music;
    Reading speech;
    Balance tone;                 ///< what each band of the music has gained, at equal loudness
    double quietMusicLufs = 0;    ///< after the music has dropped by `kQuietDropDb`
    double silencePeak = 0;       ///< the largest sample once the speech has died away
    bool underCeiling = true;     ///< every sample was finite and no larger than the ceiling, while settling too
    std::size_t fingerprint = 0;  ///< a hash of the processed music
};

/// Plays the music, the music made quieter, the speech and silence through one chain with the default settings.
PresetReadings MeasurePreset(const PresetRecord& preset, const Programme& music, const Programme& speech);

}  // namespace vantik::bench
