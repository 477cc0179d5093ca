#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "tools/perm/access.h"

// What may pass between a browser and the instance. The filters reach the instance's own members and those that a
// document addresses to a plug-in.

namespace vantik::server {

using ModuleList = std::vector<std::string>;

/// Stands for a command that is no JSON. The instance answers it with its own parse error.
inline constexpr std::string_view kUnreadableCommand = "?";

/// The line to send to the instance in place of a browser's text; nothing when the text is refused. The line is
/// always written anew from the document that was checked, so the instance cannot read anything else into it.
/// Internal commands, whose names begin with an underscore, are refused to everyone. A text that is no JSON is logged,
/// unless `logged` tells that its message has been logged already; then that is set.
std::optional<std::string> AllowedSend(const ModuleList& modules, const perm::Access& access, std::string_view text,
                                       bool* logged = nullptr);

/// Removes from an answer what the receiver may not see. False when they may see nothing.
bool AllowedReceive(const ModuleList& modules, const perm::Access& access, Json& answer);

}  // namespace vantik::server
