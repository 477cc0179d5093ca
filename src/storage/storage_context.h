#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/log.h"
#include "base/text.h"
#include "params/json_result.h"
#include "params/model.h"
#include "services/json_file.h"
#include "storage/on_air_times.h"
#include "storage/preset_host.h"

namespace vantik {

/// Marks a file that cannot be used, and is kept for whoever wants to rescue it.
inline constexpr std::string_view kSetAsideExtension = ".old";

/// What the parts of the preset manager share.
struct StorageContext {
    ParameterModel& model;
    CPresetHost& host;
    std::shared_ptr<CPresetProvider> provider;
    bool debugPresetLoad = false;
    LoadEnvironment environment{};
    OnAirTimes onAirTimes{};

    bool ReadFile(const std::string& name, Json& document) const {
        return LoadJSONFile(*provider, document, name, environment);
    }

    /// Gives the preset its date from `onAirTimes`, if it has one there.
    void RecallOnAirTime(PresetInfoRecord& info) const {
        if (const auto found = onAirTimes.find(info.name); found != onAirTimes.end()) info.onair = found->second;
    }

    /// Logs a step of loading or saving, when the host has asked for that.
    template <class... Pieces>
    void Debug(const Pieces&... pieces) const {
        if (debugPresetLoad) VANTIK_LOG(Verb) << Concat("(DEBUG_PRESETLOAD) ", pieces...);
    }

    /// The provider's last error, as the end of a message.
    std::string Cause() const { return Concat(" (", provider->GetLastErrorText(), ")"); }

    /// The message for a file that could not be read just now.
    std::string ReadFailure(std::string_view what) const { return ReadFailure(what, provider->GetLastErrorText()); }

    /// The message for a file that could not be read, for the provider's error text `cause`.
    static std::string ReadFailure(std::string_view what, std::string_view cause) {
        return Concat("Loading ", what, ": failed to read file (", cause, ")");
    }
};

/// Logs an error and gives it as a result.
template <class... Pieces>
JsonResult LoggedFailure(const Pieces&... pieces) {
    std::string message = Concat(pieces...);
    VANTIK_LOG(Error) << message;
    return JsonResult::Failure(std::move(message));
}

}  // namespace vantik
