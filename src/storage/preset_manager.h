#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/parameters.h"
#include "storage/preset_commands.h"
#include "storage/preset_exchange.h"
#include "storage/state_files.h"
#include "storage/storage_follower.h"

namespace vantik {

/// The preset manager: all that an instance keeps in its storage, behind one door.
///
/// It has no lock; one thread at a time uses it. An operation that fails logs why and leaves the model as it was. On
/// read-only storage the operations change the model all the same, and succeed.
class CPreset {
public:
    /// Reads `STATE_FILENAME`, `STATE_ONAIR`, `STATE_RO` and `DEBUG_PRESETLOAD`. Keeps the model and the host, but
    /// does not use them yet. Until `SetProvider` the storage is volatile memory.
    CPreset(const CParameters& parameters, ParameterModel& model, CPresetHost& host);
    CPreset(const CPreset&) = delete;
    CPreset& operator=(const CPreset&) = delete;

    void SetProvider(std::shared_ptr<CPresetProvider> provider, LoadEnvironment environment = {});

    /// Every factory preset, also those that the model's list leaves out for want of a display name.
    static std::vector<FactoryListEntry> GetFactoryList();

    // The state

    /// Fills the model from the storage and hands it to the chain; once, at start. False when it had to choose the
    /// on-air preset itself, as on every first start. The instance is ready either way.
    bool LoadState();

    /// Writes the state file and the on-air file, each only when its content has changed or the storage has lost it,
    /// and lists the presets again if the storage could not be listed before. False while any of that fails.
    bool SaveState();

    /// True when the storage lacks something that a save would mend.
    bool NeedsSave() { return stateFiles_.NoteUnsaved() || files_.IsListStale(); }
    bool SaveOnAir() { return stateFiles_.SaveOnAir(); }

    /// Follows a change to a preset file, the on-air file or the state file; any other file is ignored.
    void OnFileChanged(std::string_view fileName, bool deleted) { follower_.OnFileChanged(fileName, deleted); }

    // Presets

    /// Puts the stored preset on air or, given a factory preset's full name, a new and unsaved one made from that.
    JsonResult Load(std::string_view name, std::string_view factory = {}) { return commands_.Load(name, factory); }

    /// Stores the live preset under the name, or under its own.
    JsonResult Save(std::optional<std::string_view> name = {}) { return commands_.Save(name); }

    /// Passes over the on-air preset and names that are not listed. False when a file could not be removed.
    bool Delete(std::span<const std::string> names) { return commands_.Delete(names); }

    JsonResult Rename(std::string_view oldName, std::string_view newName) { return commands_.Rename(oldName, newName); }

    /// Stores one preset for each of the factory presets, whose full names are separated by ":". Without a name they
    /// take their display names; a name that is taken gets a number. `created` receives the names of those made.
    JsonResult New(std::string_view factoryNames, std::optional<std::string_view> name,
                   std::vector<std::string>& created) {
        return exchange_.New(factoryNames, name, created);
    }

    /// Stores one entry of an export bundle under the name, which gets a number when it is taken.
    JsonResult Import(std::string_view name, const Json& content) { return exchange_.Import(name, content); }

    /// Bundles the presets, whose names are separated by ":", as differences from their factory presets.
    JsonResult Export(std::string_view names, Json& bundle) const { return exchange_.Export(names, bundle); }

    /// Bundles them with all their values.
    JsonResult ExportFactory(std::string_view names, Json& bundle) const {
        return exchange_.ExportFactory(names, bundle);
    }

private:
    StorageContext context_;
    CPresetFiles files_{context_};
    CPresetCommands commands_{context_, files_};
    CPresetExchange exchange_{context_, files_};
    CStateFiles stateFiles_;
    CStorageFollower follower_{context_, files_, commands_, stateFiles_};
};

}  // namespace vantik
