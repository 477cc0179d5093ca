#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "params/preset_info.h"
#include "storage/preset_document.h"
#include "storage/rejected_files.h"
#include "storage/storage_context.h"

namespace vantik {

/// The file of a preset. Characters that could lead to another file are replaced by look-alikes; the mapping is one
/// way, so a preset's true name is read from inside its file.
std::string PresetFileName(std::string_view presetName);

/// A preset file's name without its extension; none for any other file.
std::optional<std::string_view> PresetFileStem(std::string_view fileName);

/// The preset files of the storage, addressed by preset name. Does not touch the model.
class CPresetFiles {
public:
    /// The highest number that `MakeUniqueName` gives.
    static constexpr int kMaxNameNumber = 1000;
    /// Bytes of the longest name that numbering makes of a name that a client may give, with the suffix of the
    /// highest number.
    static constexpr size_t kMaxNumberedNameBytes = kMaxPresetNameBytes + std::string_view("(1000)").size();

    explicit CPresetFiles(const StorageContext& context) : context_(context) {}

    /// True also for a file that does not load, which must not be overwritten unasked.
    bool Exists(std::string_view name) const;

    /// Logs nothing. A file that held no JSON when last read fails at once until it changes.
    PresetFileResult LoadPresetFile(std::string_view name) const;

    /// On read-only storage these two do nothing and succeed. After a failure the provider knows the reason.
    bool Store(std::string_view name, const Json& document);
    bool Remove(std::string_view name);

    /// The base itself, else "base(1)", "base(2)" and so on. When all are taken, the last: ask `Exists`.
    std::string MakeUniqueName(std::string_view base) const;

    /// Reads the information of every preset file, in the provider's order. Bad files are logged and left out, and
    /// damaged ones are not read again until they change; one whose factory preset is gone gets the extension ".old".
    /// Each file is read once: one that is still being written changes again, and that change is followed.
    ///
    /// A failed read never loses a preset: a file that cannot be read for a right or a device keeps its entry of
    /// `known`, and a storage that cannot be listed gives none, logged once until it can again.
    std::optional<std::vector<PresetInfoRecord>> ScanPresets(const std::vector<PresetInfoRecord>& known = {});

    /// True from a scan of a storage that could not be listed until one that could.
    bool IsListStale() const { return isListStale_; }

    /// Takes note of a change that the storage reports. False when it was a write or removal of this instance's own,
    /// which leaves the list as it is.
    bool NoteChange(const std::string& fileName);

private:
    /// `unreadable` tells a file that could not be read for a right or a device from a missing or damaged one.
    std::optional<PresetInfoRecord> ReadListEntry(const std::string& fileName, std::string_view stem, bool& unreadable);
    void NoteOwnChange(const std::string& fileName, bool removed);

    const StorageContext& context_;
    mutable CRejectedFiles rejected_;
    /// What each file that this instance has changed looks like since; none once it removed it. Only where the
    /// storage can tell.
    std::unordered_map<std::string, std::optional<FileStamp>> ownChanges_;
    bool isListStale_ = false;
};

}  // namespace vantik
