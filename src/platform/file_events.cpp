#include "platform/file_events.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace vantik::platform {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kWatchMask = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
constexpr size_t kBatchBytes = 16384;

/// A new link is complete as it appears; any other new file is only when its writer closes it.
bool IsLink(const fs::path& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && (S_ISLNK(status.st_mode) || status.st_nlink > 1);
}

}  // namespace

CFileEvents::CFileEvents() : queue_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

bool CFileEvents::Watch(const fs::path& directory, const fs::path& label) {
    const int watch = inotify_add_watch(queue_.Get(), directory.c_str(), kWatchMask);
    if (watch >= 0) watched_[watch] = {directory, label};
    return watch >= 0;
}

std::vector<FileEvent> CFileEvents::Read() {
    alignas(inotify_event) char batch[kBatchBytes];
    const ssize_t length = read(queue_.Get(), batch, sizeof batch);
    std::vector<FileEvent> events;
    for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(batch + offset);
        Translate(event->wd, event->mask, event->len > 0 ? event->name : nullptr, events);
        offset += sizeof *event + event->len;
    }
    return events;
}

void CFileEvents::Translate(int watch, unsigned mask, const char* name, std::vector<FileEvent>& events) {
    using enum FileEvent::Kind;

    if (mask & IN_Q_OVERFLOW) {
        events.push_back({Overflow, {}});
    } else if (mask & IN_IGNORED) {
        watched_.erase(watch);
    }
    const auto parent = watched_.find(watch);
    if (parent == watched_.end() || !name) return;
    const fs::path path = parent->second.label / name;
    if (!(mask & IN_ISDIR)) {
        if (!(mask & IN_CREATE) || IsLink(parent->second.directory / name)) events.push_back({Changed, path});
    } else if (mask & (IN_CREATE | IN_MOVED_TO)) {
        events.push_back({mask & IN_CREATE ? DirectoryCreated : DirectoryMovedIn, path});
    } else {
        UnwatchTree(path);
        events.push_back({Changed, path});
    }
}

/// Watches follow a directory that is moved, and would go on reporting under its old name.
void CFileEvents::UnwatchTree(const fs::path& label) {
    std::erase_if(watched_, [&](const auto& entry) {
        const bool inTree = std::ranges::mismatch(label, entry.second.label).in1 == label.end();
        if (inTree) inotify_rm_watch(queue_.Get(), entry.first);
        return inTree;
    });
}

}  // namespace vantik::platform
