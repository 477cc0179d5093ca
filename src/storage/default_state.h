#pragma once

#include "storage/preset_commands.h"
#include "storage/state_files.h"

namespace vantik {

/// Starts an instance whose storage does not tell what is on air: fills an empty storage with the default presets,
/// puts the likeliest preset on air and saves the state. Some preset is on air afterwards, whatever fails.
void InitDefaultState(StorageContext& context, CPresetFiles& files, CPresetCommands& commands, CStateFiles& stateFiles);

}  // namespace vantik
