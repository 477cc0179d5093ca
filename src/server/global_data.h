#pragma once

#include <map>
#include <string>
#include <vector>

#include "server/process_options.h"
#include "tools/processconn/json_manager.h"

namespace vantik::server {

/// What an instance or a plug-in says of itself.
struct ProcessInfo {
    std::string product;
    std::string version;
    std::string title;
    std::string defaultName;
    std::string presetExtension;
    bool usePresets = false;
    bool useUndoRedo = false;
    bool devMode = false;
};

/// The server's picture of its instance.
struct GlobalData {
    ProcessInfo info;
    std::vector<std::string> moduleList{""};  ///< the plug-ins' names; the empty one is the instance itself
    std::map<std::string, ProcessInfo> moduleInfo;
    CProcessOptions options;
};

/// Asks the instance and returns `data` brought up to date. Logs and throws std::exception when that fails.
GlobalData LoadProcessInfo(processconn::CJsonManager& manager, GlobalData data);

}  // namespace vantik::server
