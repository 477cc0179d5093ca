/*
 * Keeps files as strings in a map, with the same two-step writing as other storages: `OpenWrite`
 * hands out an output whose `Close` puts the content into the map.
 */
#include "services/memory_preset_provider.h"

#include <cerrno>

namespace vantik {

bool CMemoryPresetProvider::Exists(const std::string& name) {
    return files_.contains(name);
}

bool CMemoryPresetProvider::Remove(const std::string& name) {
    return files_.erase(name) > 0;
}

// Taking the entry out first makes a rename to the same name harmless. A missing `from` sets no
// last error; `SaveJSONFile` then reports `EIO`.
bool CMemoryPresetProvider::Rename(const std::string& from, const std::string& to) {
    auto file = files_.extract(from);
    if (!file) return false;
    files_[to] = std::move(file.mapped());
    return true;
}

std::optional<std::string> CMemoryPresetProvider::Read(const std::string& name) {
    const auto file = files_.find(name);
    if (file == files_.end()) {
        SetLastError(ENOENT);
        return std::nullopt;
    }
    return file->second;
}

std::unique_ptr<CStorageOutput> CMemoryPresetProvider::OpenWrite(const std::string& name) {
    // A new file exists, empty, from here on; an existing one keeps its content until `Close`.
    files_.try_emplace(name);
    return std::make_unique<CStorageOutput>([this, name](const std::string& content) {
        files_[name] = content;
        return true;
    });
}

std::optional<std::vector<std::string>> CMemoryPresetProvider::List() {
    std::vector<std::string> names;
    names.reserve(files_.size());
    for (const auto& [name, content] : files_) names.push_back(name);
    return names;
}

}  // namespace vantik
