#pragma once

#include <optional>

#include "api/host_preset_provider.h"
#include "base/parameters.h"

namespace vantik {

/// All that a host prepares for an instance.
struct CParameterSet {
    CParameters values;
    std::optional<HostStorage> storage;
};

}  // namespace vantik

struct vantik_Parameters : vantik::CParameterSet {};
