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
        std::string readFailure;  ///< the message for a file that held no JSON; empty when only its content was bad
    };

    /// The rejection, while the file's size and modification time are those it had then.
    const Rejection* Find(CPresetProvider& provider, const std::string& fileName) const {
        const auto found = rejected_.find(fileName);
        return found != rejected_.end() && provider.Stamp(fileName) == found->second.stamp ? &found->second : nullptr;
    }

    /// Only where the storage can tell a change without a read: elsewhere a file may be mended unannounced.
    void Remember(const std::string& fileName, Rejection rejection) {
        if (rejection.stamp) rejected_[fileName] = std::move(rejection);
    }

    /// After a change that the storage has reported, or that this instance has made.
    void Forget(const std::string& fileName) { rejected_.erase(fileName); }

private:
    std::unordered_map<std::string, Rejection> rejected_;
};

}  // namespace vantik
