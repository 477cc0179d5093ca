/*
 * Maps preset names to files of the storage and saves, loads, removes and lists those files
 * through the context's provider. A scan reads each preset file to build its list entry and leaves
 * out what it cannot use. Two memories support this: one of rejected files, which spares repeated
 * reads of damaged ones, and one of this instance's own changes, by which `NoteChange` tells their
 * echo from a foreign change. An own write, removal or renaming must therefore be passed to
 * `NoteOwnChange` once it has succeeded.
 */
#include "storage/preset_files.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "services/json_file.h"
#include "storage/stored_json.h"

namespace vantik {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kPresetExtension = ".pst";

// The zero byte needs the `sv` suffix: as a plain literal it would give an empty view, since the
// length would be counted up to the first zero. No replacement contains a character that another
// row replaces, so the order of the rows does not matter.
constexpr std::pair<std::string_view, std::string_view> kLookAlikes[] = {
    {"/", "\u2215"},     // division slash
    {"\\", "\u2216"},    // set minus
    {":", "\u2236"},     // ratio
    {"\0"sv, "\u2400"},  // symbol for null: a zero byte would end the file name early
};

}  // namespace

std::string PresetFileName(std::string_view presetName) {
    std::string fileName = Concat(presetName, kPresetExtension);
    for (const auto& [character, lookAlike] : kLookAlikes) fileName = ReplaceAll(fileName, character, lookAlike);
    return fileName;
}

std::optional<std::string_view> PresetFileStem(std::string_view fileName) {
    // "Rock.pst" gives "Rock". A name with a slash in it, such as "a/Rock.pst", gives none:
    // `PresetFileName` never makes one.
    if (!fileName.ends_with(kPresetExtension) || fileName.find('/') != std::string_view::npos) return std::nullopt;
    return fileName.substr(0, fileName.size() - kPresetExtension.size());
}

bool CPresetFiles::Exists(std::string_view name) const {
    return context_.provider->Exists(PresetFileName(name));
}

PresetFileResult CPresetFiles::LoadPresetFile(std::string_view name) const {
    CPresetProvider& provider = *context_.provider;
    const std::string fileName = PresetFileName(name);
    const std::string what = Concat("preset ", name);
    // Only a rejection with a read cause ends the load here. A file whose JSON was merely of no
    // use is read again, so that `ParsePresetFile` can tell the caller what is wrong with it.
    if (const auto* known = rejected_.Find(provider, fileName); known && known->readCause) {
        return {{}, JsonResult::Failure(StorageContext::ReadFailure(what, *known->readCause))};
    }
    const auto stamp = provider.Stamp(fileName);
    Json document;
    if (context_.ReadFile(fileName, document)) {
        rejected_.Forget(fileName);
        return ParsePresetFile(document, name);
    }
    rejected_.RememberUnreadable(provider, fileName, stamp);
    return {{}, JsonResult::Failure(context_.ReadFailure(what))};
}

bool CPresetFiles::Store(std::string_view name, const Json& document) {
    // Such a name would be read back cut short, as that of another preset.
    if (name.find('\0') != std::string_view::npos) {
        // No provider call has failed at this point, so the reason is set by hand; a caller that
        // asks the provider would otherwise get that of some earlier call.
        context_.provider->SetLastError(EINVAL);
        return false;
    }
    if (context_.provider->IsReadOnly()) return true;
    const std::string fileName = PresetFileName(name);
    if (!SaveJSONFile(*context_.provider, document, fileName)) return false;
    NoteOwnChange(fileName, /*removed=*/false);
    return true;
}

bool CPresetFiles::Remove(std::string_view name) {
    if (context_.provider->IsReadOnly()) return true;
    const std::string fileName = PresetFileName(name);
    if (!context_.provider->Remove(fileName)) return false;
    NoteOwnChange(fileName, /*removed=*/true);
    return true;
}

std::string CPresetFiles::MakeUniqueName(std::string_view base) const {
    std::string name(base);
    // With "Rock" and "Rock(1)" taken, the loop ends at "Rock(2)". The name made from the highest
    // number is returned without a look-up.
    for (int number = 1; number <= kMaxNameNumber && Exists(name); ++number) {
        name = Concat(base, "(", std::to_string(number), ")");
    }
    return name;
}

std::optional<std::vector<PresetInfoRecord>> CPresetFiles::ScanPresets(const std::vector<PresetInfoRecord>& known) {
    CPresetProvider& provider = *context_.provider;
    const auto fileNames = provider.List();
    if (!fileNames) {
        if (!isListStale_) {
            VANTIK_LOG(Error) << "Can not list the presets of the storage (" << provider.GetLastErrorText()
                              << "), keeping the " << known.size() << " known until it can";
        }
        isListStale_ = true;
        return std::nullopt;
    }
    if (std::exchange(isListStale_, false)) VANTIK_LOG(Info) << "The presets of the storage can be listed again";

    std::vector<PresetInfoRecord> presets;
    for (const std::string& fileName : *fileNames) {
        const auto stem = PresetFileStem(fileName);
        // Unlike `LoadPresetFile`, the scan passes over both kinds of rejection, those with a read
        // cause and those without.
        if (!stem || rejected_.Find(provider, fileName)) continue;  // logged when it was found
        bool unreadable = false;
        auto info = ReadListEntry(fileName, *stem, unreadable);
        if (!info) {
            // Gone or damaged, it is no preset; unreadable for a right or a device, it still is the one it was.
            const auto same = [&](const PresetInfoRecord& entry) { return PresetFileName(entry.name) == fileName; };
            // The entry is matched by file name, because the preset's true name stands inside the
            // file that could not be read.
            if (const auto found = std::ranges::find_if(known, same); unreadable && found != known.end()) {
                presets.push_back(*found);
            }
            continue;
        }

        if (FindFactoryPreset(info->factory_name)) {
            context_.RecallOnAirTime(*info);
            presets.push_back(std::move(*info));
        } else {
            VANTIK_LOG(Error) << "Loading preset " << *stem << ": factory does not exists anymore, remove";
            // Without the preset extension the next scan passes over the file. On read-only
            // storage it stays where it is and is just left out of the list.
            if (!provider.IsReadOnly() && provider.Rename(fileName, Concat(*stem, kSetAsideExtension))) {
                NoteOwnChange(fileName, /*removed=*/true);
            }
        }
    }
    return presets;
}

bool CPresetFiles::NoteChange(const std::string& fileName) {
    rejected_.Forget(fileName);
    // The entry is taken out, so one own change accounts for one notice; a further notice for the
    // same file counts as foreign.
    const auto own = ownChanges_.extract(fileName);
    if (!own) return true;
    CPresetProvider& provider = *context_.provider;
    // After an own write, the change is foreign if the stamp is no longer the one noted then;
    // after an own removal, if the file is there again.
    return own.mapped() ? provider.Stamp(fileName) != own.mapped() : provider.Exists(fileName);
}

void CPresetFiles::NoteOwnChange(const std::string& fileName, bool removed) {
    rejected_.Forget(fileName);
    if (removed) {
        ownChanges_[fileName] = std::nullopt;
    } else if (auto stamp = context_.provider->Stamp(fileName)) {
        ownChanges_[fileName] = stamp;
    } else {
        ownChanges_.erase(fileName);  // a storage that cannot tell: every notice counts
    }
}

std::optional<PresetInfoRecord> CPresetFiles::ReadListEntry(const std::string& fileName, std::string_view stem,
                                                            bool& unreadable) {
    CPresetProvider& provider = *context_.provider;
    const auto stamp = provider.Stamp(fileName);
    Json document;
    if (!ReadJSONFile(provider, document, fileName)) {
        // Found by elimination: the file is there and its content was not at fault, so the read
        // itself failed. `ScanPresets` then keeps the known entry.
        unreadable = !provider.WasFileMissing() && !provider.WasContentBad();
        VANTIK_LOG(Error) << context_.ReadFailure(Concat("preset ", stem));
        rejected_.RememberUnreadable(provider, fileName, stamp);
        return std::nullopt;
    }
    const auto reject = [&](std::string_view fault) {
        VANTIK_LOG(Error) << "Loading preset " << stem << ": " << fault;
        rejected_.RememberUnusable(fileName, stamp);
        return std::nullopt;
    };
    const Json* member = FindMember(document, "presetinfo");
    if (!member) return reject("no name");

    PresetInfoRecord info;
    if (const auto read = ReadStored(*member, info); !read) return reject(Concat("bad format:", read.FormatMessage()));
    // Drops a rejection that has gone stale: `Find` ignores it once the stamp differs, but does
    // not erase it.
    rejected_.Forget(fileName);
    return info;
}

}  // namespace vantik
