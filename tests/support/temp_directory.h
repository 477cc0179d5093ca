#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantik {

/// A new empty directory that is removed with everything in it.
class CTempDirectory {
public:
    CTempDirectory();
    ~CTempDirectory();
    CTempDirectory(const CTempDirectory&) = delete;
    CTempDirectory& operator=(const CTempDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    bool Has(std::string_view name) const { return std::filesystem::exists(path_ / name); }

    /// Empty when the file is missing.
    std::string Read(std::string_view name) const;

    void Write(std::string_view name, std::string_view content) const;

private:
    std::filesystem::path path_;
};

}  // namespace vantik
