#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "services/preset_provider.h"

namespace vantik {

/// Preset files that could not be used, each as it was then, so that one is read again only once it has changed.
///
/// A storage full of damaged files would otherwise cost a read of each, and the retries meant for a file that is being
/// written, at every change in the directory, while every request waits.
class CRejectedFiles {
public:
    struct Rejection {
        std::optional<FileStamp> stamp;  ///< taken before the read, so that any later write makes it stale
        /// The provider's error text for a file that held no JSON; none when only its content was bad. The text
        /// alone, so that each caller names the file as it would for a fresh read.
        std::optional<std::string> readCause;
    };

    /// The rejection, while the file's size and modification time are those it had then.
    const Rejection* Find(CPresetProvider& provider, const std::string& fileName) const {
        const auto found = rejected_.find(fileName);
        return found != rejected_.end() && provider.Stamp(fileName) == found->second.stamp ? &found->second : nullptr;
    }

    /// After a read that failed. Only a file that held no JSON is remembered: one that is missing, or that could not
    /// be read for a right or a device, may be mended without a change of size or time.
    void RememberUnreadable(const CPresetProvider& provider, const std::string& fileName,
                            std::optional<FileStamp> stamp) {
        if (provider.WasContentBad()) Remember(fileName, {stamp, provider.GetLastErrorText()});
    }

    /// After a read whose JSON was of no use as a preset.
    void RememberUnusable(const std::string& fileName, std::optional<FileStamp> stamp) {
        Remember(fileName, {stamp, std::nullopt});
    }

    /// After a change that the storage has reported, or that this instance has made.
    void Forget(const std::string& fileName) { rejected_.erase(fileName); }

private:
    /// Only where the storage can tell a change without a read: elsewhere a file may be mended unannounced.
    void Remember(const std::string& fileName, Rejection rejection) {
        if (rejection.stamp) rejected_[fileName] = std::move(rejection);
    }

    std::unordered_map<std::string, Rejection> rejected_;
};

}  // namespace vantik
