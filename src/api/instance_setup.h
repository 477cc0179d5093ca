#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "api/parameter_set.h"
#include "services/preset_provider.h"

namespace vantik {

/// A host's wishes for a new instance, checked.
struct InstanceSetup {
    const CParameterSet& parameters;
    uint32_t framesPerChunk;
    bool fileMode;
    std::shared_ptr<CPresetProvider> provider;
};

/// Takes up the log header, checks the arguments of `vantik_InitProcess3` and opens the storage. Nothing when an
/// instance cannot be made from them; the reason is logged.
std::optional<InstanceSetup> PrepareInstance(const std::string& storagePath, const CParameterSet& parameters,
                                             uint32_t framesPerChunk);

}  // namespace vantik
