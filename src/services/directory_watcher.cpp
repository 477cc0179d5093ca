#include "services/directory_watcher.h"

#include <event2/event.h>

#include <algorithm>
#include <utility>

namespace vantik {
namespace {

namespace fs = std::filesystem;

bool IsFileOrDirectory(fs::file_status status) {
    return fs::is_regular_file(status) || fs::is_directory(status);
}

bool LiesInside(const fs::path& path, const fs::path& directory) {
    return path.string().starts_with(directory.string() + '/');
}

}  // namespace

CDirectoryWatcher::CDirectoryWatcher(const EventBase& base, const std::string& path, bool recursive, Callback callback,
                                     std::chrono::milliseconds latency)
    : root_(fs::absolute(path)),
      recursive_(recursive),
      latency_(latency),
      callback_(std::move(callback)),
      readable_(base, events_.GetDescriptor(), EV_READ | EV_PERSIST, [this] { OnEvents(); }),
      reportTimer_(base, std::bind_front(&CDirectoryWatcher::ReportChanges, this), false) {
    if (fs::is_directory(root_)) {
        const fs::directory_iterator throwsIfUnreadable(root_);
    } else {
        singleFile_ = root_.filename();
        root_ = root_.parent_path();
        recursive_ = false;
    }
    if (!events_.Watch(root_, {}) || !readable_.Add()) {
        callback_(WatchEventKind::Failed, root_.string());
        return;
    }
    const std::vector<Path> found = Scan({});
    known_.insert(found.begin(), found.end());
}

void CDirectoryWatcher::OnEvents() {
    using enum platform::FileEvent::Kind;

    for (const auto& [kind, path] : events_.Read()) {
        if (kind == Overflow) {
            Rescan();
        } else if (IsOfInterest(path)) {
            MarkChanged(path);
            if (recursive_ && (kind == DirectoryCreated || kind == DirectoryMovedIn)) {
                OnDirectoryArrived(path, kind == DirectoryMovedIn);
            }
        }
    }
}

void CDirectoryWatcher::OnDirectoryArrived(const Path& directory, bool movedIn) {
    events_.Watch(root_ / directory, directory);
    const std::vector<Path> contents = Scan(directory);
    if (movedIn) {
        ForgetContents(directory);
        known_.insert(contents.begin(), contents.end());
        return;
    }
    // These were made before the watch was in place, and so raised no events.
    for (const Path& path : contents) MarkChanged(path);
}

/// Events were lost, so anything may have changed.
void CDirectoryWatcher::Rescan() {
    for (const Path& path : Scan({})) MarkChanged(path);
    for (const Path& path : known_) MarkChanged(path);
}

void CDirectoryWatcher::MarkChanged(const Path& path) {
    if (changedSet_.insert(path).second) changed_.push_back(path);
    if (!reportTimer_.IsPending()) reportTimer_.Start(latency_);
}

void CDirectoryWatcher::ReportChanges() {
    changedSet_.clear();
    for (const Path& path : std::exchange(changed_, {})) {
        const auto kind = Classify(path);
        if (kind && !callback_(*kind, path.string())) return;
    }
}

std::optional<WatchEventKind> CDirectoryWatcher::Classify(const Path& path) {
    std::error_code ignored;
    const fs::file_status status = fs::status(root_ / path, ignored);
    if (!IsFileOrDirectory(status)) {
        ForgetContents(path);
        return known_.erase(path) > 0 ? std::optional(WatchEventKind::Removed) : std::nullopt;
    }
    if (known_.insert(path).second) return WatchEventKind::Created;
    return fs::is_directory(status) ? std::nullopt : std::optional(WatchEventKind::Modified);
}

void CDirectoryWatcher::ForgetContents(const Path& directory) {
    // Paths sort by component, so a directory's contents follow it directly.
    const auto first = known_.upper_bound(directory);
    const auto last = std::find_if(first, known_.end(), [&](const Path& path) { return !LiesInside(path, directory); });
    known_.erase(first, last);
}

std::vector<fs::path> CDirectoryWatcher::Scan(const Path& directory) {
    std::vector<Path> found;
    std::error_code error;
    for (fs::directory_iterator entry(root_ / directory, error), end; !error && entry != end; entry.increment(error)) {
        const Path path = directory / entry->path().filename();
        std::error_code ignored;
        if (!IsOfInterest(path) || !IsFileOrDirectory(entry->status(ignored))) continue;
        found.push_back(path);
        if (recursive_ && fs::is_directory(entry->symlink_status(ignored))) {
            events_.Watch(entry->path(), path);
            std::ranges::move(Scan(path), std::back_inserter(found));
        }
    }
    return found;
}

bool CDirectoryWatcher::IsOfInterest(const Path& path) const {
    return path.filename() != ".DS_Store" && (singleFile_.empty() || path == singleFile_);
}

}  // namespace vantik
