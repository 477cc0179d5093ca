#include <cmath>
#include <utility>

#include "base/log.h"
#include "control/commands.h"

namespace vantik::commands {
namespace {

/// Makes as many steps as the argument says; those before a failing one stay made, and a refused one is dropped.
JsonResult Steps(Request& request, std::string_view command, bool (CUndoRedo::*step)()) {
    const Json& argument = request.argument;
    if (!argument.IsNull() && !argument.IsNumber()) {
        VANTIK_LOG(Warn) << "JSON request " << command << " without a number";
        return JsonResult::Failure("value must be a number or null");
    }

    const double count = argument.IsNull() ? 1 : std::trunc(argument.GetDouble());
    CLiveModel& model = request.controller.Model();
    const auto stepsBefore = model.UndoSteps();

    // A step that switches preset brings in that preset's steps, so without the limit they might never run out.
    uint32_t made = 0;
    while (made < count && made < UndoStack::kDepth && (model.UndoRedo().*step)()) ++made;

    const bool allMade = made >= count;
    request.changed = allMade || made > 0 || model.UndoSteps() != stepsBefore;
    return allMade ? JsonResult{} : JsonResult::Failure("failed");
}

}  // namespace

JsonResult Get(Request& request) {
    return request.controller.Model().GetJSON(request.argument);
}

JsonResult Change(Request& request) {
    // A malformed request is logged and echoed, not refused.
    const bool full = std::exchange(request.client.needsFullChange, false);
    request.controller.Model().DiffToJSON(request.argument, request.client.reference, full);
    return {};
}

JsonResult Set(Request& request) {
    auto [result, applied] = request.controller.Model().SetJSON(request.argument, request.client.reference);
    request.changed |= applied;  // a plug-in may have taken its part already
    return result;
}

JsonResult Undo(Request& request) {
    return Steps(request, "undo", &CUndoRedo::Undo);
}

JsonResult Redo(Request& request) {
    return Steps(request, "redo", &CUndoRedo::Redo);
}

}  // namespace vantik::commands
