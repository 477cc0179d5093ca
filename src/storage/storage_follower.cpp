#include "storage/storage_follower.h"

#include "storage/stored_json.h"

namespace vantik {
namespace {

using ReadResult = CTrackedFile::ReadResult;

/// The name of the preset that the file wants on air. The two texts begin the errors.
std::optional<std::string> RequestedPreset(const CTrackedFile& file, std::string_view whenMissing,
                                           std::string_view whenBad) {
    const Json* member = FindMember(file.Document(), "presetinfo");
    if (!member) {
        VANTIK_LOG(Error) << whenMissing << file.Name() << ": no presetinfo or preset";
        return std::nullopt;
    }
    PresetInfoRecord info;
    if (const auto read = ReadStored(*member, info); !read) {
        VANTIK_LOG(Error) << whenBad << "failed to reload presetinfo:" << read.FormatMessage();
        return std::nullopt;
    }
    return info.name;
}

}  // namespace

void CStorageFollower::OnFileChanged(std::string_view fileName, bool deleted) {
    if (const auto stem = PresetFileStem(fileName)) {
        if (!files_.NoteChange(std::string(fileName))) return;
        VANTIK_LOG(Verb5) << "Preset '" << *stem << "' has been " << (deleted ? "deleted" : "created/updated")
                          << " on storage";
        if (auto presets = files_.ScanPresets(model_.presetlist)) {
            model_.presetlist = std::move(*presets);
        } else {
            context_.host.RequestSave();  // which lists them again
        }
        if (fileName == PresetFileName(model_.presetinfo.name)) OnLivePresetFileChanged(deleted);
    } else if (stateFiles_.OnAir() && fileName == stateFiles_.OnAir()->Name()) {
        OnOnAirFileChanged(deleted);
    } else if (fileName == stateFiles_.State().Name()) {
        OnStateFileChanged(deleted);
    }
}

/// Unsaved edits are never given up for the file; they are only measured against it.
void CStorageFollower::OnLivePresetFileChanged(bool deleted) {
    if (deleted) {
        model_.status.preset_changed = true;
        return;
    }
    const std::string name = model_.presetinfo.name;
    const auto [stored, loaded] = files_.LoadPresetFile(name);
    if (!loaded) {
        VANTIK_LOG(Error) << "Error loading preset " << name << ":" << loaded.FormatMessage();
        return;
    }
    const PresetRecord values = context_.host.FittedToMode(stored.preset);
    if (model_.status.preset_changed) {
        model_.saved = values;
        UpdatePresetChanged(model_);
    } else if (PresetDiffers(values, model_.preset)) {
        commands_.Load(name);
    }
}

// The state and on-air files

void CStorageFollower::Lost(CTrackedFile& file) {
    file.OnDeleted();
    stateFiles_.NoteUnsaved();
    context_.host.RequestSave();
}

// The on-air file

void CStorageFollower::OnOnAirFileChanged(bool deleted) {
    CTrackedFile& file = *stateFiles_.OnAir();
    if (deleted) {
        VANTIK_LOG(Warn) << "On-air has been deleted on storage";
        Lost(file);
        return;
    }
    VANTIK_LOG(Verb5) << "On-air has been created/updated on storage";
    if (model_.status.preset_changed) {
        VANTIK_LOG(Warn)
            << "On-air has been updated on storage, but pending modifications are not saved, not following";
        if (Json document; !context_.ReadFile(file.Name(), document) || !FindMember(document, "presetinfo")) Lost(file);
        return;
    }
    const Outcome outcome = ReloadOnAir();
    if (outcome == Outcome::Changed) {
        VANTIK_LOG(Verb) << "On-air preset update from storage change : " << model_.presetinfo.name;
    } else if (outcome == Outcome::Failed) {
        VANTIK_LOG(Warn) << "On-air preset update from storage failed";
    }
}

CStorageFollower::Outcome CStorageFollower::ReloadOnAir() {
    CTrackedFile& file = *stateFiles_.OnAir();
    const ReadResult read = file.Read();
    if (read == ReadResult::Failed) {
        Lost(file);
        return Outcome::Failed;
    }

    const auto name = RequestedPreset(file, "Loading ", "ReloadOnAir: ");
    if (!name) {
        Lost(file);  // a start could not tell the preset from it
        return Outcome::Failed;
    }
    if (read == ReadResult::OwnWrite || *name == model_.presetinfo.name) {
        VANTIK_LOG(Verb5) << "ReloadOnAir no change, so no reload " << *name << "==" << model_.presetinfo.name;
        return Outcome::Unchanged;
    }
    VANTIK_LOG(Verb5) << "ReloadOnAir reloading now " << *name;
    return commands_.Load(*name) ? Outcome::Changed : Outcome::Failed;
}

// The state file

void CStorageFollower::OnStateFileChanged(bool deleted) {
    if (deleted) {
        VANTIK_LOG(Warn) << "State has been deleted on storage";
        Lost(stateFiles_.State());
        return;
    }
    VANTIK_LOG(Verb5) << "State has been created/updated on storage";
    context_.Debug("state file event on storage, checking changes");
    if (!context_.provider->IsOK()) {
        context_.Debug("state file event on storage, but preset provider is *NOT* OK");
        return;
    }
    switch (SynchronizeStateLoad()) {
        case Outcome::Unchanged:
            context_.Debug("state file event on storage, there was no change");
            break;
        case Outcome::Changed:
            VANTIK_LOG(Verb) << "State update from storage change";
            break;
        case Outcome::Failed:
            VANTIK_LOG(Warn) << "State update from storage failed";
            break;
    }
}

CStorageFollower::Outcome CStorageFollower::SynchronizeStateLoad() {
    CTrackedFile& file = stateFiles_.State();
    const ReadResult read = file.Read();
    if (read == ReadResult::Failed) {
        Lost(file);
        return Outcome::Failed;
    }
    if (read == ReadResult::OwnWrite) return Outcome::Unchanged;

    // Content that a start could not use is written again from what is on air, as if the file had been deleted.
    const Outcome settings = FollowSettings(file);
    if (settings == Outcome::Failed) Lost(file);
    // Where there is an on-air file, that alone chooses the preset.
    if (settings == Outcome::Failed || stateFiles_.OnAir()) return settings;

    const Outcome preset = FollowPresetOfState(file);
    if (preset == Outcome::Failed && !FindMember(file.Document(), "presetinfo")) Lost(file);
    return preset == Outcome::Unchanged ? settings : preset;
}

CStorageFollower::Outcome CStorageFollower::FollowSettings(const CTrackedFile& file) {
    const Json* member = FindMember(file.Document(), "settings");
    if (!member) {
        VANTIK_LOG(Error) << "Loading " << file.Name() << ": no settings";
        return Outcome::Failed;
    }
    SettingsRecord settings = model_.settings;
    if (const auto read = ReadStored(*member, settings); !read) {
        VANTIK_LOG(Error) << "SynchronizeStateLoad: failed to reload settings:" << read.FormatMessage();
        return Outcome::Failed;
    }
    if (settings == model_.settings) return Outcome::Unchanged;

    model_.settings = settings;
    context_.host.UpdateSettings();
    context_.Debug("state file event on storage, updated settings");
    return Outcome::Changed;
}

CStorageFollower::Outcome CStorageFollower::FollowPresetOfState(const CTrackedFile& file) {
    const auto name = RequestedPreset(file, "SynchronizeStateLoad: ", "SynchronizeStateLoad: ");
    if (!name) return Outcome::Failed;
    if (*name == model_.presetinfo.name) {
        VANTIK_LOG(Verb5) << "SynchronizeStateLoad no preset change, so no reload";
        return Outcome::Unchanged;
    }
    VANTIK_LOG(Verb5) << "SynchronizeStateLoad reloading now " << *name;
    if (!commands_.Load(*name)) {
        VANTIK_LOG(Error) << "SynchronizeStateLoad: failed to reload preset '" << *name << "'";
        return Outcome::Failed;
    }
    context_.Debug("state file event on storage, updated preset to '", *name, "'");
    return Outcome::Changed;
}

}  // namespace vantik
