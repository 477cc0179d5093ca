#pragma once

#include "storage/preset_commands.h"
#include "storage/state_files.h"

namespace vantik {

struct DefaultStateStart {
    /// There was no state file at all: a first start, or one that was cut short before it stored the state.
    bool firstStart = false;
};

/// Starts an instance whose storage does not tell what is on air: fills an empty storage with the default presets, or
/// completes those that a first start cut short left, puts the likeliest preset on air and saves the state. Some
/// preset is on air afterwards, whatever fails; the log tells which, and why.
void InitDefaultState(StorageContext& context, CPresetFiles& files, CPresetCommands& commands, CStateFiles& stateFiles,
                      const DefaultStateStart& start);

}  // namespace vantik
