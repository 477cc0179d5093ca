#include "api/host_preset_provider.h"

#include <cerrno>
#include <cstring>

namespace vantik {

bool CHostPresetProvider::Exists(const std::string& name) {
    return host_.exists && host_.exists(name.c_str(), host_.user) == 0;
}

bool CHostPresetProvider::Remove(const std::string& name) {
    return Succeeded(host_.remove && host_.remove(name.c_str(), host_.user) == 0);
}

bool CHostPresetProvider::Rename(const std::string& from, const std::string& to) {
    return Succeeded(host_.rename && host_.rename(from.c_str(), to.c_str(), host_.user) == 0);
}

std::optional<std::string> CHostPresetProvider::Read(const std::string& name) {
    if (const char* content = host_.read ? host_.read(name.c_str(), host_.user) : nullptr) {
        const size_t length = strnlen(content, kMaxStoredFileBytes + 1);
        if (length > kMaxStoredFileBytes) {
            RefuseFile(EFBIG);
            return std::nullopt;
        }
        return std::string(content, length);
    }
    // A file that is there but unreadable must not pass for a missing one, which would be overwritten.
    SetLastError(Exists(name) ? EIO : ENOENT);
    return std::nullopt;
}

std::unique_ptr<CStorageOutput> CHostPresetProvider::OpenWrite(const std::string& name) {
    return std::make_unique<CStorageOutput>([this, name](const std::string& content) {
        return Succeeded(host_.write && host_.write(name.c_str(), content.c_str(), host_.user) >= 0);
    });
}

std::optional<std::vector<std::string>> CHostPresetProvider::List() {
    if (!host_.list) return std::vector<std::string>{};  // a host that keeps no presets
    char** const list = host_.list(host_.user);
    if (!list) {
        SetLastError(EIO);
        return std::nullopt;
    }

    std::vector<std::string> names;
    for (char** name = list; *name; ++name) names.emplace_back(*name);
    if (host_.freeList) host_.freeList(list, host_.user);
    return names;
}

bool CHostPresetProvider::Succeeded(bool success) {
    if (!success) SetLastError(EIO);
    return success;
}

}  // namespace vantik
