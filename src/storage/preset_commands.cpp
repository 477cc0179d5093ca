/*
 * Carries out the load, save, delete and rename commands and keeps three things in step: the
 * preset files, the model's preset list and the on-air times. The file operation comes first, and
 * a preset whose operation fails keeps its place in the list. Loads from a file and from the
 * factory meet in PutOnAir, which replaces the live values along with the factory values,
 * information and undo history that belong to them. UpdatePresetList carries the live preset's
 * on-air date to the list and the times, so the live name must be set before it runs.
 */
#include "storage/preset_commands.h"

#include <algorithm>

namespace vantik {
namespace {

constexpr std::string_view kNoText = "(null)";

/// Plain assignment would take over the counters too, and a client whose copy happens to have the same ones would
/// keep the former preset's steps.
void ReplaceEntries(UndoStack& stack, const UndoStack& entries) {
    stack.Clear();
    for (std::size_t index = 0; index < entries.size(); ++index) stack.Push(entries[index]);
}

}  // namespace

// Loading

JsonResult CPresetCommands::Load(std::string_view name, std::string_view factory, Stamp stamp) {
    context_.Debug("CPreset::Load name=", name, " factory=", factory.empty() ? kNoText : factory);
    // This way writes no file: the new preset exists only in the model until a Save.
    if (!factory.empty()) return LoadFactory(name, factory, stamp);

    const auto [record, result] = files_.LoadPresetFile(name);
    if (result) {
        PutOnAir(record, stamp);
    } else {
        VANTIK_LOG(Error) << "Error loading preset " << name << ":" << result.FormatMessage();
    }
    return result;
}

JsonResult CPresetCommands::LoadFactory(std::string_view name, std::string_view factoryName, Stamp stamp) {
    // A file that exists but does not load leaves the name usable, so a damaged preset does not
    // block a new one.
    if (files_.Exists(name) && files_.LoadPresetFile(name).result) return LoggedFailure("Preset already exist ", name);
    const FactoryPreset* factory = FindFactoryPreset(factoryName);
    if (!factory) return LoggedFailure("Invalid Factory Preset ", factoryName);

    // The empty braces are the undo history: a preset fresh from the factory starts with both
    // stacks cleared.
    PutOnAir({factory->NewPresetInfo(name), factory->preset, {}, factory}, stamp);
    return {};
}

// The record must come from a successful load, since its factory pointer is dereferenced here.
void CPresetCommands::PutOnAir(const PresetFileRecord& record, Stamp stamp) {
    context_.host.SetPreset(record.preset);
    // Copied from the model after the host has taken the values, not from the record, so that the
    // live preset and its saved copy are equal right after a load.
    model_.saved = model_.preset;
    model_.factory = record.factory->preset;
    model_.presetinfo = record.presetinfo;
    model_.status.preset_changed = false;
    ReplaceEntries(model_.undoredo.undo, record.undoredo.undo);
    ReplaceEntries(model_.undoredo.redo, record.undoredo.redo);
    // Without a stamp the list and the on-air times stay untouched, so default presets can be
    // loaded one after another just to be saved, without each one counting as having been on air.
    if (stamp == Stamp::Yes) StampOnAir();
}

void CPresetCommands::PutDefaultOnAir() {
    const FactoryPreset& factory = DefaultFactoryPreset();
    context_.host.SetPreset(factory.preset);
    model_.factory = factory.preset;
    // The name is used even if no stored preset has it. The on-air time is then recorded all the
    // same, but there is no list entry to update.
    model_.presetinfo = factory.NewPresetInfo(factory.displayname);
    StampOnAir();
}

// Saving

JsonResult CPresetCommands::Save(std::optional<std::string_view> name, Stamp stamp) {
    context_.Debug("CPreset::Save name=", name.value_or(kNoText), " setmodify=", stamp == Stamp::Yes ? "1" : "0");

    const PresetInfoRecord info = InfoToSave(name, stamp);
    const Json document = MakePresetDocument({.info = info, .values = &model_.preset, .undoredo = &model_.undoredo});
    // Nothing in the model has changed up to here, so after a failed save the live preset still
    // counts as unsaved.
    if (!files_.Store(info.name, document)) return LoggedFailure("Failed to save preset ", info.name, context_.Cause());

    if (PresetInfoRecord* entry = Listed(info.name)) {
        *entry = info;
    } else {
        model_.presetlist.push_back(info);
    }
    // The origin may have changed in InfoToSave, so the factory values must follow it. An unknown
    // factory leaves the former ones in place.
    if (const FactoryPreset* factory = FindFactoryPreset(info.factory_name)) model_.factory = factory->preset;
    model_.presetinfo = info;
    model_.saved = model_.preset;
    model_.status.preset_changed = false;
    // Reads the live name and date, so it has to come after presetinfo has been replaced.
    UpdatePresetList();
    return {};
}

/// Saving over a stored preset makes the live one that preset: it takes its origin and its date of creation.
PresetInfoRecord CPresetCommands::InfoToSave(std::optional<std::string_view> name, Stamp stamp) const {
    const Date now = Date::Now();
    PresetInfoRecord info = model_.presetinfo;
    if (name) info.name = *name;

    const PresetInfoRecord* stored = Listed(info.name);
    // If a live preset made from factory X is saved over a listed preset made from Y, the result
    // has origin Y and the old creation date, and its file holds the differences from Y.
    if (stored) info.factory_name = stored->factory_name;
    info.create = stored ? stored->create : now;
    if (stamp == Stamp::Yes) {
        info.modify = now;
        // A save without a name leaves the on-air date alone; only one that names its target
        // renews it.
        if (name) info.onair = now;
    }
    return info;
}

// Deleting

bool CPresetCommands::Delete(std::span<const std::string> names) {
    // Only a file that could not be removed makes the result false. The preset on air and names
    // that are not listed are logged and skipped, as is a name given twice, which is no longer
    // listed the second time.
    bool allRemoved = true;
    for (const std::string& name : names) {
        if (name == model_.presetinfo.name) {
            VANTIK_LOG(Verb) << "Preset:" << name << " OnAir";
        } else if (!Listed(name)) {
            VANTIK_LOG(Error) << "Preset:" << name << " not found!";
        } else if (RemoveFile(name)) {
            Forget(name);
        } else {
            allRemoved = false;
        }
    }
    return allRemoved;
}

/// False when the file is still there and should not be.
bool CPresetCommands::RemoveFile(std::string_view name) {
    // With a read-only storage the file stays, and the preset leaves only the list and the on-air
    // times.
    if (context_.provider->IsReadOnly()) return true;
    if (!files_.Exists(name)) {
        VANTIK_LOG(Error) << "Preset:" << name << " can not be deleted, file does not exist, ";
        // Counts as removed, so that the caller can drop the list entry that has lost its file.
        return true;
    }
    if (!files_.Remove(name)) {
        VANTIK_LOG(Error) << "Preset:" << name << " can not be deleted" << context_.Cause();
        return false;
    }
    VANTIK_LOG(Verb4) << "Preset " << name << " removed";
    return true;
}

// Renaming

JsonResult CPresetCommands::Rename(std::string_view oldName, std::string_view newName) {
    context_.Debug("CPreset::Rename factory=", oldName, " name=", newName);

    auto [record, result] = files_.LoadPresetFile(oldName);
    if (!result) {
        VANTIK_LOG(Error) << "Error renaming preset " << oldName << result.FormatMessage();
        return result;
    }
    if (auto check = CheckRename(oldName, newName); !check) return check;

    record.presetinfo.name = newName;
    if (auto move = MoveFile(oldName, record); !move) return move;

    // Determined before Forget, because oldName may point into the list entry that is erased
    // there.
    const bool isOnAir = model_.presetinfo.name == oldName;
    Forget(std::string(oldName));
    model_.presetlist.push_back(record.presetinfo);
    if (isOnAir) {
        model_.presetinfo.name = record.presetinfo.name;
        StampOnAir();
    }
    return {};
}

// Renaming a preset to its own name fails at the first check, because its file exists and loads. A
// target file that does not load is refused too, by the last check, unlike in LoadFactory.
JsonResult CPresetCommands::CheckRename(std::string_view oldName, std::string_view newName) const {
    const bool newFileExists = files_.Exists(newName);
    if (newFileExists && files_.LoadPresetFile(newName).result) {
        return LoggedFailure("Error renaming preset ", oldName, ". Preset ", newName, "already exist");
    }
    if (!Listed(oldName)) return LoggedFailure("Preset:", oldName, " not found!");
    if (!files_.Exists(oldName)) {
        return LoggedFailure("Preset Rename:", PresetFileName(oldName), " file does not exist, ");
    }
    if (newFileExists) return LoggedFailure("Preset Rename:", PresetFileName(newName), " file already exist, ");
    return {};
}

/// The name stands inside the file too, so the file is written anew.
JsonResult CPresetCommands::MoveFile(std::string_view oldName, const PresetFileRecord& renamed) {
    const std::string& newName = renamed.presetinfo.name;
    const Json document = MakePresetDocument(
        {.info = renamed.presetinfo, .withOnAirDate = true, .values = &renamed.preset, .undoredo = &renamed.undoredo});

    const bool stored = files_.Store(newName, document);
    // The new file is stored before the old one is removed, so a failure in between does not lose
    // the preset.
    if (stored && files_.Remove(oldName)) return {};

    auto failure = LoggedFailure("Failed to rename preset ", oldName, " to ", newName, context_.Cause());
    // The new file is taken back only while the old one still exists; otherwise it is the only
    // copy left.
    if (stored && files_.Exists(oldName)) files_.Remove(newName);
    return failure;
}

// The list and the on-air times

void CPresetCommands::Forget(const std::string& name) {
    // The name must be listed, as erasing the end iterator is undefined. It must not refer to the
    // erased entry's own string either, because it is used again afterwards.
    model_.presetlist.erase(std::ranges::find(model_.presetlist, name, &PresetInfoRecord::name));
    context_.onAirTimes.erase(name);
}

void CPresetCommands::StampOnAir() {
    model_.presetinfo.onair = Date::Now();
    UpdatePresetList();
}

void CPresetCommands::UpdatePresetList() {
    const PresetInfoRecord& live = model_.presetinfo;
    if (live.onair.IsSet()) {
        context_.onAirTimes[live.name] = live.onair;
    } else {
        // A preset without an on-air date must not keep a time recorded earlier under the same
        // name.
        context_.onAirTimes.erase(live.name);
    }
    if (PresetInfoRecord* entry = Listed(live.name)) entry->onair = live.onair;
}

// Although the method is const, the entry can be changed through the pointer, which holds only
// until the list next grows or shrinks.
PresetInfoRecord* CPresetCommands::Listed(std::string_view name) const {
    const auto found = std::ranges::find(model_.presetlist, name, &PresetInfoRecord::name);
    return found == model_.presetlist.end() ? nullptr : &*found;
}

}  // namespace vantik
