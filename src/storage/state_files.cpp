/*
 * Chooses the names of the state file and the optional on-air file, builds their JSON from the
 * model and writes them when needed. A tracked file compares each new document with the one last
 * read or saved, and its flags tell whether the storage still holds that one. `CStateFiles` passes
 * both files through the same check and then copies the combined result into the model's status.
 */
#include "storage/state_files.h"

#include <filesystem>
#include <utility>

#include "services/json_file.h"
#include "storage/preset_document.h"
#include "storage/stored_json.h"

namespace vantik {
namespace {

/// A file whose name the host may choose.
struct NamedFile {
    std::string_view parameter;
    std::string_view extension;
    std::string_view role;
};

constexpr NamedFile kStateFile{"STATE_FILENAME", ".json", "state"};
constexpr NamedFile kOnAirFile{"STATE_ONAIR", ".onair", "onair"};

/// None when the host has asked for no name, or for one that cannot be used.
std::optional<std::string> ChosenName(const CParameters& parameters, const NamedFile& file) {
    std::filesystem::path path = parameters.Get(file.parameter);
    if (path.empty()) return std::nullopt;

    // The extension is appended, not exchanged: "stage" becomes "stage.json", and "stage.v2"
    // becomes "stage.v2.json".
    if (path.extension() != file.extension) path += file.extension;
    if (path.has_parent_path()) {
        VANTIK_LOG(Warn) << "The " << file.role << " storage path has a path in it, ignored";
        path = path.filename();
    }
    // With an error code the check does not throw; a path that cannot be examined counts as no
    // directory.
    if (std::error_code ignored; std::filesystem::is_directory(path, ignored)) {
        VANTIK_LOG(Error) << "The " << file.role << " storage path is a directory, reverting to default";
        return std::nullopt;
    }
    if (path == kAuthFileName) {
        VANTIK_LOG(Error) << "The " << file.role << " storage path is the accounts file, reverting to default";
        return std::nullopt;
    }
    VANTIK_LOG(Verb4) << "Using " << path.string() << " to store preset " << file.role;
    return path.string();
}

}  // namespace

CTrackedFile::ReadResult CTrackedFile::Read() {
    Json document;
    isUnsaved_ = !context_.ReadFile(name_, document);
    if (isUnsaved_) {
        VANTIK_LOG(Error) << context_.ReadFailure(name_);
        return ReadResult::Failed;
    }
    // Content alone decides: the file counts as an own write while it equals what was last written
    // here. After a foreign read the flag is off, so even the same content read again is reported
    // as foreign.
    if (isOwnWrite_ && document == document_) return ReadResult::OwnWrite;

    document_ = std::move(document);
    isOwnWrite_ = false;
    return ReadResult::Foreign;
}

bool CTrackedFile::SaveIfChanged(Json document, bool readOnly) {
    // The look-up comes last, so it is spared when a write is due anyway or not allowed. When it
    // finds the file gone, it also marks it unsaved.
    if (!isUnsaved_ && document == document_ && (readOnly || IsStillStored())) return true;

    if (!isFailing_) {
        VANTIK_LOG(Verb3) << labels_.changes << " changes detected"
                          << (readOnly ? " (but state is read-only)" : ": saving");
    }
    if (!readOnly && !SaveJSONFile(*context_.provider, document, name_, /*quiet=*/isFailing_)) {
        if (!isFailing_) VANTIK_LOG(Error) << "Failed to save " << labels_.content << context_.Cause();
        isFailing_ = true;
        // `document_` keeps the older content after a failed write. This flag forces the next
        // attempt even if the model has meanwhile returned to that content.
        isUnsaved_ = true;
        return false;
    }
    if (std::exchange(isFailing_, false)) VANTIK_LOG(Info) << "Saved " << labels_.content << " after all";
    // Taken over on read-only storage too, though nothing was written; otherwise the same change
    // would be logged at every call.
    document_ = std::move(document);
    isOwnWrite_ = !readOnly;
    isUnsaved_ = false;
    return true;
}

bool CTrackedFile::IsStillStored() {
    if (context_.provider->Exists(name_)) return true;
    OnDeleted();
    return false;
}

CStateFiles::CStateFiles(const StorageContext& context, const CParameters& parameters)
    : context_(context),
      state_(context, ChosenName(parameters, kStateFile).value_or(kDefaultStateFileName),
             {"Settings", "settings state"}),
      readOnly_(parameters.GetBool("STATE_RO").value_or(false)) {
    if (auto name = ChosenName(parameters, kOnAirFile)) {
        onAir_.emplace(context, std::move(*name), CTrackedFile::Labels{"On-air", "on-air state"});
    }
}

bool CStateFiles::SaveState() {
    const bool saved = state_.SaveIfChanged(MakeStateDocument(), IsReadOnly()) && SaveOnAir();
    // Needed although `SaveOnAir` does the same, because that call is skipped when the state could
    // not be written.
    NoteUnsaved();
    return saved;
}

bool CStateFiles::SaveOnAir() {
    const bool saved =
        !onAir_ || onAir_->SaveIfChanged(MakePresetDocument({.info = context_.model.presetinfo}), IsReadOnly());
    NoteUnsaved();
    return saved;
}

bool CStateFiles::NoteUnsaved() {
    const bool unsaved = state_.IsUnsaved() || (onAir_ && onAir_->IsUnsaved());
    context_.model.status.state_unsaved = unsaved;
    return unsaved;
}

Json CStateFiles::MakeStateDocument() const {
    const ParameterModel& model = context_.model;
    const bool lacksFactory = !FindFactoryPreset(model.presetinfo.factory_name);
    if (lacksFactory) {
        VANTIK_LOG(Error) << "Factory " << model.presetinfo.factory_name << " not found for current preset "
                          << model.presetinfo.name;
    }
    // A preset is normally stored as differences from its factory preset. When that is unknown
    // there is nothing to compare with, so all values are written.
    const PresetParts livePreset{
        .info = model.presetinfo, .values = &model.preset, .withAllValues = lacksFactory, .undoredo = &model.undoredo};

    Json state = JsonObject();
    AddMember(state, "settings", WriteStored(model.settings));
    AddMember(state, "history", WriteStored(model.history));
    AddMember(state, "processorname", model.processorname);
    state = MakePresetDocument(livePreset, std::move(state));
    AddMember(state, "presetfilters", WriteStored(model.presetfilters));
    AddMember(state, "presetonairtime", WriteStored(context_.onAirTimes));
    return state;
}

}  // namespace vantik
