#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "storage/preset_files.h"
#include "storage/storage_context.h"

namespace vantik {

/// Loads, saves, deletes and renames presets, as `CPreset` describes. Each command deals with the storage first and
/// changes the model only when that went well.
class CPresetCommands {
public:
    /// Whether a load sets the on-air date, and a save the dates of its change, to the present.
    enum class Stamp { No, Yes };

    CPresetCommands(StorageContext& context, CPresetFiles& files)
        : context_(context), model_(context.model), files_(files) {}

    JsonResult Load(std::string_view name, std::string_view factory = {}, Stamp stamp = Stamp::Yes);
    JsonResult Save(std::optional<std::string_view> name, Stamp stamp = Stamp::Yes);
    bool Delete(std::span<const std::string> names);
    JsonResult Rename(std::string_view oldName, std::string_view newName);

    /// The last resort: puts the default factory preset on air without asking the storage. Leaves `saved` alone.
    void PutDefaultOnAir();

private:
    JsonResult LoadFactory(std::string_view name, std::string_view factoryName, Stamp stamp);
    void PutOnAir(const PresetFileRecord& record, Stamp stamp);
    PresetInfoRecord InfoToSave(std::optional<std::string_view> name, Stamp stamp) const;
    bool RemoveFile(std::string_view name);
    JsonResult CheckRename(std::string_view oldName, std::string_view newName) const;
    JsonResult MoveFile(std::string_view oldName, const PresetFileRecord& renamed);

    /// Takes a listed preset off the list and out of the on-air times.
    void Forget(const std::string& name);

    /// Notes that the live preset went on air just now.
    void StampOnAir();

    /// Copies the live preset's on-air date into its list entry and the on-air times.
    void UpdatePresetList();

    /// The first entry of that name; null when there is none.
    PresetInfoRecord* Listed(std::string_view name) const;

    StorageContext& context_;
    ParameterModel& model_;
    CPresetFiles& files_;
};

}  // namespace vantik
