#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vantik::server {

/// The free-form settings for the pages that a process description carries in its `options` element.
class CProcessOptions {
public:
    /// Throws std::runtime_error when the description is no XML.
    static CProcessOptions FromVarsXML(std::string_view description);

    /// Nested objects, for looking an option up by its dotted name. Of siblings with one name the first counts.
    Json ByName() const;
    /// {"Options":[{"Name":…,"Value":…}]} in document order; a value is a text or again such a list.
    Json InOrder() const;

    /// An element has either children or a text.
    struct Option {
        std::string name;
        std::string text;
        std::vector<Option> children;
    };

private:
    std::vector<Option> options_;
};

}  // namespace vantik::server
