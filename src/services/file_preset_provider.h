#pragma once

#include <filesystem>
#include <optional>

#include "services/preset_provider.h"

namespace vantik {

/// Storage in one directory. A name that would lead out of it is refused with EINVAL.
class CFilePresetProvider final : public CPresetProvider {
public:
    /// Uses the sub-directory "state" of `path` if only that one holds a state file. A relative path starts from the
    /// working directory of this moment.
    explicit CFilePresetProvider(const std::string& path);

    /// Also true while the directory is missing.
    bool IsReadOnly() const override;
    /// Looks for the directory again until it has been found once.
    bool IsOK() override;
    std::string GetPath() override;

    bool Exists(const std::string& name) override;
    /// True also if there was no such file.
    bool Remove(const std::string& name) override;
    bool Rename(const std::string& from, const std::string& to) override;
    /// Regular files only, of at most `kMaxStoredFileBytes`.
    std::optional<std::string> Read(const std::string& name) override;
    /// The content is on the disk when `Close` succeeds. The accounts file is readable by its owner only.
    std::unique_ptr<CStorageOutput> OpenWrite(const std::string& name) override;
    /// The regular files directly in the directory.
    std::optional<std::vector<std::string>> List() override;
    std::optional<FileStamp> Stamp(const std::string& name) override;

private:
    std::optional<std::filesystem::path> Resolve(const std::string& name);
    /// Records a failure as the last error.
    bool Succeeded(std::error_code error);

    std::filesystem::path root_;
    bool found_ = false;
};

}  // namespace vantik
