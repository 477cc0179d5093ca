#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "control/controller.h"
#include "params/json_result.h"
#include "params/model.h"

// The handlers of the JSON commands. The dispatcher's table gives their names and how each is answered.

namespace vantik {

/// What one client has been told so far, whichever way it is connected.
struct ClientRecord {
    ParameterModel reference;
    bool needsFullChange = true;
    uint64_t authChanges = 0;
    std::vector<CPluginClient> plugins;

    /// After an answer that never arrived: the next `change` is a full one, the plug-ins' part included.
    void StartOver() {
        needsFullChange = true;
        for (CPluginClient& plugin : plugins) plugin.Close();
    }
};

/// One command while it runs.
struct Request {
    CSkyvaneProcessing& controller;
    ClientRecord& client;
    Json& argument;                      ///< a command that answers with data puts that here
    bool changed = false;                ///< there is now something to save, whatever the result
    bool hasPluginData = false;          ///< a plug-in has answered with data, even if the command is an action
    Json failureDetails = JsonObject();  ///< members that an ERROR answer carries beside its message
};

namespace commands {

using Handler = JsonResult (*)(Request&);

/// Runs a command of the model for the instance and its plug-ins, each of which owns the member that bears its name.
JsonResult RelayToPlugins(Request& request, std::string_view command, Handler runOwnCommand);

// The model
JsonResult Get(Request& request);
JsonResult Change(Request& request);
JsonResult Set(Request& request);
JsonResult Undo(Request& request);
JsonResult Redo(Request& request);

// Presets
JsonResult Save(Request& request);
JsonResult Load(Request& request);
JsonResult Delete(Request& request);
JsonResult FactoryLoad(Request& request);
JsonResult Rename(Request& request);
JsonResult Import(Request& request);
JsonResult Export(Request& request);
JsonResult ExportFactory(Request& request);
JsonResult New(Request& request);

// What a web server needs to know
JsonResult Auth(Request& request);
JsonResult Info(Request& request);
JsonResult VarsXml(Request& request);
JsonResult Image(Request& request);
JsonResult Icon(Request& request);
JsonResult FactoryList(Request& request);

}  // namespace commands
}  // namespace vantik
