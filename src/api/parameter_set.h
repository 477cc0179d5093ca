#pragma once

#include <optional>

#include "base/parameters.h"
#include "control/host_storage.h"

namespace vantik {

/// All that a host prepares for an instance.
struct CParameterSet {
    CParameters values;
    std::optional<HostStorage> storage;
};

}  // namespace vantik

struct vantik_Parameters : vantik::CParameterSet {};
