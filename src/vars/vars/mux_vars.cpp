/*
 * Keeps an instance's description and merges plug-ins into it. Both Create and Add parse and
 * initialise a text first, and turn a CDescriptionError into a failed result; other exceptions
 * pass through.
 */
#include "vars/vars/mux_vars.h"

#include "tools/tlog/tlog.h"
#include "vars/vars/merge.h"

namespace vantik::vars {

std::optional<CMuxVars> CMuxVars::Create(std::string_view description) {
    // Tells the log which stage failed, as both throw the same type.
    const char* step = "XML";
    try {
        CMuxVars mux(description);
        step = "Initialize";
        mux.process_.Initialize();
        return mux;
    } catch (const CDescriptionError& error) {
        tlog::Level(Severity::Error, "MuxVarsCreate: ", step, " error ", error.what());
        return std::nullopt;
    }
}

bool CMuxVars::Add(const std::string& pluginName, std::string_view description, std::int32_t insertPoints) {
    error_.clear();
    try {
        CProcess plugin(description);
        // Prefixes the plug-in's names and paths, which has to happen before they meet those of
        // the instance.
        plugin.Initialize(pluginName);
        CProcess merged = process_;  // a merge that fails half way leaves nothing of the plug-in behind
        MergePosition(merged, insertPoints, plugin);
        process_ = std::move(merged);
        return true;
    } catch (const CDescriptionError& error) {
        error_ = error.what();
        return false;
    }
}

}  // namespace vantik::vars
