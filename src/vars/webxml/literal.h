#pragma once

#include <string_view>

#include "base/json.h"

namespace vantik::webxml {

/// The value that an attribute spells out: JSON, or arithmetic such as "20." or "6*2". Anything else stays a text,
/// so that it can never become script. The empty text is null.
Json LiteralJson(std::string_view text);

}  // namespace vantik::webxml
