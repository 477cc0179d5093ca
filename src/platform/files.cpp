#include "platform/files.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& content, size_t maxBytes) {
    const auto refused = [&](const struct stat& status) -> std::error_code {
        if (!S_ISREG(status.st_mode)) return std::make_error_code(std::errc::not_supported);
        if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
            return std::make_error_code(std::errc::file_too_large);
        }
        return {};
    };
    // Looked at before it is opened: opening some devices has effects of its own.
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return LastError();
    if (const std::error_code error = refused(status)) return error;

    // Looked at again once opened, in case the name has been given to another file in between.
    CInputFile file;
    if (const std::error_code error = file.Open(path)) return error;
    if (fstat(file.GetDescriptor(), &status) != 0) return LastError();
    if (const std::error_code error = refused(status)) return error;

    // A file that grows while it is read may still pass the bound; one byte more than it tells.
    content.clear();
    content.reserve(static_cast<size_t>(status.st_size));
    char chunk[kReadChunkBytes];
    while (true) {
        const size_t wanted = std::min(sizeof chunk, maxBytes + 1 - content.size());
        const ssize_t count = read(file.GetDescriptor(), chunk, wanted);
        if (count == 0) return {};
        if (count < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        content.append(chunk, count);
        if (content.size() > maxBytes) {
            content = {};
            return std::make_error_code(std::errc::file_too_large);
        }
    }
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
