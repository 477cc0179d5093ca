#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/parameters.h"
#include "storage/storage_context.h"

namespace vantik {

/// A JSON file that other programs may write too. It remembers the content, so as to write only what has changed and
/// to recognise its own writes when they come back as change notices.
class CTrackedFile {
public:
    /// How the log speaks of the file.
    struct Labels {
        std::string_view changes;
        std::string_view content;
    };

    enum class ReadResult { Failed, OwnWrite, Foreign };

    CTrackedFile(const StorageContext& context, std::string name, Labels labels)
        : context_(context), name_(std::move(name)), labels_(labels) {}

    const std::string& Name() const { return name_; }

    /// What was last read or saved.
    const Json& Document() const { return document_; }

    /// Logs a failure.
    ReadResult Read();

    /// A file that was last found unreadable, or that has been deleted, counts as changed: a deletion is noticed here
    /// too, for a storage that is not watched or a notice that was lost, at the cost of one look-up on writable
    /// storage. A write that fails is tried again by the next call; the first failure is logged, and the success
    /// that ends them.
    bool SaveIfChanged(Json document, bool readOnly);

    /// The storage does not hold what was last read or meant to be saved.
    bool IsUnsaved() const { return isUnsaved_; }

    /// Someone has deleted the file: what was last read or saved is no longer on the storage.
    void OnDeleted() {
        isUnsaved_ = true;
        isOwnWrite_ = false;
    }

private:
    /// False, and noted as deleted, when the storage no longer holds the file.
    bool IsStillStored();

    const StorageContext& context_;
    std::string name_;
    Labels labels_;
    Json document_;
    bool isOwnWrite_ = false;
    bool isUnsaved_ = false;  ///< the storage does not hold `document_`: unreadable, deleted or not written
    bool isFailing_ = false;  ///< the last write failed
};

/// The two files that carry an instance over a restart.
///
/// The state file holds the settings and the live preset, unsaved edits included. The on-air file is optional and
/// holds only the live preset's information: other programs read it to learn what is on air, or write it to choose.
class CStateFiles {
public:
    CStateFiles(const StorageContext& context, const CParameters& parameters);

    CTrackedFile& State() { return state_; }

    /// Null when the host has not asked for one.
    CTrackedFile* OnAir() { return onAir_ ? &*onAir_ : nullptr; }

    /// True when the storage is, or when the host wants these two files left alone.
    bool IsReadOnly() const { return readOnly_ || context_.provider->IsReadOnly(); }

    /// Goes on to the on-air file, unless the state could not be written.
    bool SaveState();
    bool SaveOnAir();

    /// Whether either file is not as it should be on the storage. Brings the model's status up to date.
    bool NoteUnsaved();

private:
    Json MakeStateDocument() const;

    const StorageContext& context_;
    CTrackedFile state_;
    std::optional<CTrackedFile> onAir_;
    bool readOnly_;
};

}  // namespace vantik
