#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "base/json.h"
#include "platform/container.h"
#include "services/preset_provider.h"

// Whole JSON documents in a storage. After a failure the provider's last error tells the cause.

namespace vantik {

/// What `LoadJSONFile` needs of its surroundings; the defaults are the real ones.
struct LoadEnvironment {
    bool inContainer = platform::IsInContainer();  ///< mounted files may vanish for a moment there
    std::function<void(std::chrono::milliseconds)> sleep = [](auto delay) { std::this_thread::sleep_for(delay); };
};

/// One attempt to parse the file. A failure leaves `document` as it was.
bool ReadJSONFile(CPresetProvider& provider, Json& document, const std::string& name);

/// `ReadJSONFile`, tried again for up to 75 ms while the failure may pass.
/// `provider.WasFileMissing()` then tells a missing file from an unreadable or damaged one.
bool LoadJSONFile(CPresetProvider& provider, Json& document, const std::string& name,
                  const LoadEnvironment& environment = {});

/// Writes a temporary file and renames it over `name`: readers never see half a file, and a failure keeps the old one
/// and removes the temporary file. `quiet` leaves the failure to the caller's log, for a write that is tried again.
bool SaveJSONFile(CPresetProvider& provider, const Json& value, const std::string& name, bool quiet = false);

}  // namespace vantik
