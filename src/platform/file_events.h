#pragma once

#include <filesystem>
#include <map>
#include <vector>

#include "platform/file_descriptor.h"

namespace vantik::platform {

struct FileEvent {
    enum class Kind {
        Changed,  ///< a file was closed after writing, linked or renamed into place; or anything was taken away
        DirectoryCreated,
        DirectoryMovedIn,
        Overflow,  ///< events were lost; has no path
    };

    Kind kind;
    std::filesystem::path path;  ///< the label of the watched directory, followed by the entry's name
};

/// The system's notices of changes to the entries of directories.
class CFileEvents {
public:
    CFileEvents();

    /// Watches one directory, without its sub-directories, until it is removed or moved. False if the system refuses.
    bool Watch(const std::filesystem::path& directory, const std::filesystem::path& label);
    /// Becomes readable when there are events.
    int GetDescriptor() const { return queue_.Get(); }
    /// The next batch of events. Never blocks.
    std::vector<FileEvent> Read();

private:
    struct Watched {
        std::filesystem::path directory;
        std::filesystem::path label;
    };

    void Translate(int watch, unsigned mask, const char* name, std::vector<FileEvent>& events);
    void UnwatchTree(const std::filesystem::path& label);

    CFileDescriptor queue_;
    std::map<int, Watched> watched_;
};

}  // namespace vantik::platform
