#pragma once

#include <string_view>

#include "storage/preset_commands.h"
#include "storage/state_files.h"

namespace vantik {

/// Brings a new instance back to where the last run left off, as far as the storage allows. It saves what it can:
/// one bad member or file costs only what it held.
class CStateLoader {
public:
    CStateLoader(StorageContext& context, CPresetFiles& files, CPresetCommands& commands, CStateFiles& stateFiles)
        : context_(context), model_(context.model), files_(files), commands_(commands), stateFiles_(stateFiles) {}

    /// False when the storage does not tell which preset is on air, so that one had to be chosen.
    bool Load();

private:
    void RemoveLeftovers();
    bool Restore();
    bool ReadStateFile();
    void SetStateFileAside();
    void RestoreSettings();

    // Three layouts tell which preset is on air: the state file itself, an on-air file beside it, and the former
    // pair of files, which is converted.
    const Json* FindOnAirInfo();
    bool MergeOldOnAirFile();
    void FinishConversion();

    /// False when the state's edits and undo history were made on another preset.
    bool RestorePresetInfo(const Json& onAirInfo);
    void RestorePreset(bool withEdits);
    void RestoreSavedPreset();
    /// Takes `saved` as the preset as saved, against which edits count.
    void SetSaved(const PresetRecord& saved);

    /// Reads a member of the state, if it is there, and logs a failure as one "to reload" `what`. True when it was
    /// read.
    template <class Value>
    bool ReadMember(std::string_view key, Value& value, std::string_view what);

    /// The same, telling the debug log what came of it.
    template <class Value>
    void ReadMemberTraced(std::string_view key, Value& value, std::string_view what);

    StorageContext& context_;
    ParameterModel& model_;
    CPresetFiles& files_;
    CPresetCommands& commands_;
    CStateFiles& stateFiles_;
    Json state_;
    bool converted_ = false;
    bool isStateMissing_ = false;  ///< rather than unreadable or damaged
};

}  // namespace vantik
