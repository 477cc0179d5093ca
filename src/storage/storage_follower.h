#pragma once

#include <string_view>

#include "storage/preset_commands.h"
#include "storage/state_files.h"

namespace vantik {

/// Follows what other programs do to the storage: a second instance, an automation system, an operator copying files.
///
/// Of the state and on-air files it takes only the settings and the name of the preset on air; a preset's values
/// always come from its own file.
class CStorageFollower {
public:
    CStorageFollower(StorageContext& context, CPresetFiles& files, CPresetCommands& commands, CStateFiles& stateFiles)
        : context_(context), model_(context.model), files_(files), commands_(commands), stateFiles_(stateFiles) {}

    void OnFileChanged(std::string_view fileName, bool deleted);

private:
    enum class Outcome { Unchanged, Changed, Failed };

    void OnLivePresetFileChanged(bool deleted);
    void OnOnAirFileChanged(bool deleted);
    void OnStateFileChanged(bool deleted);

    /// The file is gone or damaged: it is written again soon, without waiting for a change.
    void Lost(CTrackedFile& file);

    Outcome ReloadOnAir();
    Outcome SynchronizeStateLoad();
    Outcome FollowSettings(const CTrackedFile& file);
    Outcome FollowPresetOfState(const CTrackedFile& file);

    StorageContext& context_;
    ParameterModel& model_;
    CPresetFiles& files_;
    CPresetCommands& commands_;
    CStateFiles& stateFiles_;
};

}  // namespace vantik
