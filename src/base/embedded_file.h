#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

namespace vantik {

/// A file compiled into the library by `vantik_embed`. A zero byte follows its content.
struct EmbeddedFile {
    std::string_view name;
    std::string_view content;
};

using EmbeddedFiles = std::span<const EmbeddedFile>;

inline std::optional<std::string_view> FindEmbeddedFile(EmbeddedFiles files, std::string_view name) {
    const auto found = std::ranges::find(files, name, &EmbeddedFile::name);
    return found == files.end() ? std::nullopt : std::optional(found->content);
}

}  // namespace vantik
