#pragma once

#include <span>
#include <string>
#include <vector>

#include "preset_readings.h"
#include "storage/factory_presets.h"

namespace vantik::bench {

struct MeasuredPreset : PresetReadings {
    const FactoryPreset* factory = nullptr;

    const std::string& Name() const { return factory->name; }
    double Lufs() const { return music.loudness.integratedLufs; }

    /// How much of the music's drop in level reaches the output.
    double QuietDropLu() const { return Lufs() - quietMusicLufs; }
};

/// Holds the whole table to what docs/presets.md promises. Returns a line for each broken promise.
std::vector<std::string> CheckPresets(std::span<const MeasuredPreset> presets);

}  // namespace vantik::bench
