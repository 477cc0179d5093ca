#pragma once

#include <span>
#include <string_view>

#include "base/embedded_file.h"
#include "params/preset.h"
#include "params/preset_info.h"

namespace vantik {

/// A preset that ships with the library. Stored presets hold only their differences from one of these, so a released
/// name or value must never change.
struct FactoryPreset : FactoryListEntry {
    PresetRecord preset;

    /// The information of a preset that is made from this one just now.
    PresetInfoRecord NewPresetInfo(std::string_view presetName) const;
};

/// All of them, in the order in which they are offered. Any thread may read them.
std::span<const FactoryPreset> GetFactoryPresets();

/// By the exact full name; null when there is none.
const FactoryPreset* FindFactoryPreset(std::string_view name);

/// What goes on air when nothing else can.
const FactoryPreset& DefaultFactoryPreset();

/// The data behind the table. Each family has a base, written as its differences from the parameters' defaults, and
/// a list of presets, each written as its differences from that base.
EmbeddedFiles FactoryPresetFiles();

}  // namespace vantik
