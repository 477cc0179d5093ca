#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/parameters.h"
#include "control/host_storage.h"
#include "control/plugins/plugin_list.h"

namespace vantik {

/// The instance that plug-ins must fit, and what it hands them.
struct PluginSetup {
    const CParameters& parameters;
    const std::optional<HostStorage>& hostStorage;
    std::string storagePath;  ///< empty when the instance has no directory
    uint32_t framesPerChunk;
    bool fileMode;
};

/// Adds the plug-ins of `TARVEX_PLUGINS` in their order, then the default ones. A plug-in that is missing or does not
/// fit is logged and left out.
void LoadPlugins(const PluginSetup& setup, CPluginList& plugins);

}  // namespace vantik
