#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.h"
#include "control/plugins/plugin.h"
#include "params/json_result.h"

namespace vantik {

struct PluginAnswer {
    JsonResult result;
    std::optional<Json> value;  ///< nothing after a failure or a plain "OK"
};

/// One client's conversation with one plug-in, begun at its first request. It may outlive the plug-in.
class CPluginClient {
public:
    explicit CPluginClient(const std::shared_ptr<CPlugin>& plugin) : name_(plugin->GetName()), plugin_(plugin) {}
    CPluginClient(CPluginClient&& other) noexcept
        : name_(std::move(other.name_)),
          plugin_(std::move(other.plugin_)),
          handle_(std::exchange(other.handle_, nullptr)) {}
    ~CPluginClient() { Close(); }

    std::string_view GetName() const { return name_; }

    /// Sends {command:argument}. Update thread.
    PluginAnswer PluginRequest(std::string_view command, Json argument);

    /// Ends the conversation; a further request begins a new one.
    void Close();

private:
    /// Empty when the plug-in cannot be asked.
    std::string ProcessJson(const std::string& request);

    std::string name_;
    std::weak_ptr<CPlugin> plugin_;
    void* handle_ = nullptr;
};

}  // namespace vantik
