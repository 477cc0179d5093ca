#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/plugins/plugin.h"
#include "control/plugins/plugin_client.h"

namespace vantik {

/// The plug-ins of one instance, in the order in which they run. The list is complete before the instance is handed to
/// its host, so any thread may read it.
class CPluginList {
public:
    /// False, and logged, when its name is taken.
    bool AddPlugin(std::shared_ptr<CPlugin> plugin);

    auto begin() const { return plugins_.begin(); }
    auto end() const { return plugins_.end(); }

    /// Null when there is none of that name.
    CPlugin* Find(std::string_view name) const;

    /// The instance's own description with those of the plug-ins. A plug-in whose description does not merge is
    /// logged and left out. Nothing, and logged, when the instance's own description cannot be used.
    std::optional<std::string> MergePluginVars(std::string_view ownDescription);

    /// One for each plug-in.
    std::vector<CPluginClient> NewClients() const { return {begin(), end()}; }

    /// The sum of their delays, in frames.
    uint32_t GetLatency() const;

    /// Calls every plug-in, whatever the earlier ones answer; true when all answer so.
    template <class Method>
    bool AskAll(Method method) const {
        bool all = true;
        for (const auto& plugin : plugins_) all &= (*plugin.*method)();
        return all;
    }

    /// Asks all to finish their work. The first negative result, or 0.
    int Exit() const;

private:
    std::vector<std::shared_ptr<CPlugin>> plugins_;
};

}  // namespace vantik
