#pragma once

#include <string>
#include <string_view>

// The two short ways of writing a command for the "/json" route. Whatever the names and values hold, they end up
// as names and values.

namespace vantik::server {

/// `load=Natural` or `set={"preset":…}`: a value that begins as an object, an array or a string is JSON, any other is
/// text.
std::string CommandFromParameter(std::string_view name, std::string_view value);

/// "set/settings/gain/in/-20" gives {"set":{"settings":{"gain":{"in":-20}}}}. Empty for a command that has no such
/// form; `kUnreadableCommand` when arguments are missing.
std::string CommandFromPath(std::string_view path, std::string_view logHeader);

}  // namespace vantik::server
