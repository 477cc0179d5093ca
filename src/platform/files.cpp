#include "platform/files.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vantik::platform {
namespace {

constexpr size_t kReadChunkBytes = 16384;
constexpr mode_t kOwnerOnlyMode = 0600;
constexpr mode_t kDefaultMode = 0666;  // less the process's umask

std::error_code LastError() {
    return {errno, std::generic_category()};
}

}  // namespace

std::error_code CInputFile::Open(const std::filesystem::path& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return LastError();
    file_ = CFileDescriptor(descriptor);
    struct stat status;
    if (fstat(descriptor, &status) != 0) return LastError();
    regular_ = S_ISREG(status.st_mode);
    stream_ = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    return {};
}

std::error_code CInputFile::ReadToEnd(std::string& data) {
    char chunk[kReadChunkBytes];
    while (const ssize_t count = read(file_.Get(), chunk, sizeof chunk)) {
        if (count > 0) {
            data.append(chunk, count);
        } else if (errno != EINTR) {
            return LastError();
        }
    }
    return {};
}

std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& content) {
    CInputFile file;
    const std::error_code error = file.Open(path);
    return error ? error : file.ReadToEnd(content);
}

std::error_code COutputFile::Open(const std::filesystem::path& path, FileReaders readers) {
    const bool ownerOnly = readers == FileReaders::OwnerOnly;
    if (ownerOnly) {
        // A file left from before would keep its wider mode, and whoever has it open.
        unlink(path.c_str());
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (ownerOnly ? O_EXCL : O_TRUNC);
    const int descriptor = open(path.c_str(), flags, ownerOnly ? kOwnerOnlyMode : kDefaultMode);
    if (descriptor < 0) return LastError();
    file_ = CFileDescriptor(descriptor);
    return {};
}

std::error_code COutputFile::WriteAndClose(std::string_view content) {
    while (!content.empty()) {
        const ssize_t count = write(file_.Get(), content.data(), content.size());
        if (count >= 0) {
            content.remove_prefix(count);
        } else if (errno != EINTR) {
            return LastError();
        }
    }
    // EINVAL comes from file systems that have nothing to sync.
    const bool synced = fsync(file_.Get()) == 0 || errno == EINVAL;
    return synced && file_.Close() ? std::error_code() : LastError();
}

void SyncDirectory(const std::filesystem::path& directory) {
    const CFileDescriptor opened(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    fsync(opened.Get());
}

bool HasFreeDescriptors(size_t count) {
    std::vector<CFileDescriptor> probes;
    while (probes.size() < count) {
        if (!probes.emplace_back(eventfd(0, EFD_CLOEXEC))) return false;
    }
    return true;
}

}  // namespace vantik::platform
