#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_events.h"
#include "services/event.h"

namespace vantik {

/// Hosts and plug-ins see these numbers.
enum class WatchEventKind : int {
    Created = 1,
    Modified = 2,  ///< also when replaced by a rename
    Removed = 3,   ///< also when renamed away
    Failed = 4,    ///< the watch could not start; comes with the watched directory, during construction
};

/// How long changes are gathered before they are reported.
inline constexpr std::chrono::milliseconds kWatchLatency{300};

/// Reports changes below a directory, or to one file. A file is reported once it is completely written or renamed into
/// place, and only with the net result of a burst of changes. The callback may destroy the watcher. Update thread.
class CDirectoryWatcher {
public:
    /// `path` is relative to the watched directory.
    using Callback = std::function<void(WatchEventKind kind, const std::string& path)>;

    /// A `path` that is no directory is watched as a single file. Throws if a directory cannot be scanned.
    CDirectoryWatcher(const EventBase& base, const std::string& path, bool recursive, Callback callback,
                      std::chrono::milliseconds latency);

private:
    using Path = std::filesystem::path;

    void OnEvents();
    void OnDirectoryArrived(const Path& directory, bool movedIn);
    void Rescan();
    void MarkChanged(const Path& path);
    void ReportChanges();
    /// Compares the path with what was known of it, and brings that up to date.
    std::optional<WatchEventKind> Classify(const Path& path);
    void ForgetContents(const Path& directory);

    /// The files and directories of interest in `directory`. Sub-directories are watched as they are found.
    std::vector<Path> Scan(const Path& directory);
    bool IsOfInterest(const Path& path) const;

    Path root_;
    Path singleFile_;  ///< empty when the whole directory is watched
    bool recursive_;
    std::chrono::milliseconds latency_;
    CCallback<WatchEventKind, const std::string&> callback_;

    std::set<Path> known_;
    std::vector<Path> changed_;  ///< in order of their first event
    std::set<Path> changedSet_;

    platform::CFileEvents events_;
    CEvent readable_;
    CEventTimer reportTimer_;
};

}  // namespace vantik
