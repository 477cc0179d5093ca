#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_descriptor.h"

// Files with exact error codes, which the standard streams do not give. Child processes inherit none of them.

namespace vantik::platform {

/// A file opened so that neither opening nor reading waits for another process.
class CInputFile {
public:
    std::error_code Open(const std::filesystem::path& path);

    bool IsRegular() const { return regular_; }
    /// A FIFO or a socket.
    bool IsStream() const { return stream_; }
    int GetDescriptor() const { return file_.Get(); }

    /// Appends to `data` up to the end of the file. EAGAIN means that a stream has no more for now.
    std::error_code ReadToEnd(std::string& data);

private:
    CFileDescriptor file_;
    bool regular_ = false;
    bool stream_ = false;
};

/// Reads a regular file of at most `maxBytes`. Anything else is refused before a byte is read, so that a device, a FIFO
/// or a file that never ends can neither stall the caller nor fill its memory: ENOTSUP for what is not a regular file,
/// EFBIG for one that is or becomes larger.
std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& content, size_t maxBytes);

enum class FileReaders { Default, OwnerOnly };

/// A file written in one go.
class COutputFile {
public:
    /// Creates the file, or empties it.
    std::error_code Open(const std::filesystem::path& path, FileReaders readers);
    /// Success means that the content has reached the disk.
    std::error_code WriteAndClose(std::string_view content);

private:
    CFileDescriptor file_;
};

/// Makes renames in the directory survive a power cut, where the file system can.
void SyncDirectory(const std::filesystem::path& directory);

/// Whether the process could open that many more descriptors just now.
bool HasFreeDescriptors(size_t count);

}  // namespace vantik::platform
