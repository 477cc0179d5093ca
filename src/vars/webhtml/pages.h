#pragma once

#include <map>
#include <string>
#include <string_view>

#include "vars/vars/error.h"

namespace vantik::webhtml {

/// What the browser client loads from below "/generated/".
struct GeneratedPages {
    /// By file name: "work.html", "variabledescr.js" and so on. Serve every ".html" file through PersonalizePage.
    std::map<std::string, std::string, std::less<>> files;

    /// Whether the main page needs the dialog of announced entries.
    bool hasAdvertise = false;
};

/// Turns the text of a process description into its pages. `port` names the instance in the messages about a
/// description that cannot be read or initialised. Keeps no state; any thread may call it.
/// @throws vars::CDescriptionError with the first fault.
GeneratedPages GeneratePages(std::string_view description, std::string_view port);

/// A generated page as one user gets it: empty when it needs the right to view presets and the user lacks it, and
/// with `csrfField`, which is HTML, in each upload form. Text from a description has no say in this.
std::string PersonalizePage(std::string_view page, bool mayViewPreset, std::string_view csrfField);

}  // namespace vantik::webhtml
