#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vantik::webutils {

/// A Mustache template, parsed once. Thread-safe.
class CPageTemplate {
public:
    /// Whether the text holds any tag. One that does not needs no template.
    static bool HasTags(std::string_view text) { return text.find("{{") != std::string_view::npos; }

    /// Throws std::runtime_error, naming the template, when the text does not parse.
    CPageTemplate(std::string_view name, std::string_view text);
    ~CPageTemplate();

    /// The data holds objects, arrays, flags and texts; an empty text counts as false.
    std::string Render(const Json& data) const;

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

}  // namespace vantik::webutils
