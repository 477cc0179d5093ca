#pragma once

#include <map>
#include <string>

#include "params/date.h"

namespace vantik {

/// When each preset last went on air. It lives in the state file, so that loading a preset rewrites no preset file.
using OnAirTimes = std::map<std::string, Date>;

}  // namespace vantik
