#include "params/model_json.h"

#include "params/make_different.h"

namespace vantik {
namespace {

/// The members that a request may set, in the order in which they are read.
constexpr auto kWritableFields = FieldTable{
    Field{"processorname", &ParameterModel::processorname}.Range(0, ParameterModel::kMaxProcessorNameBytes),
    Field{"settings", &ParameterModel::settings},
    Field{"presetfilters", &ParameterModel::presetfilters},
    Field{"preset", &ParameterModel::preset},
    Field{"presetinfo", &ParameterModel::presetinfo},
};

bool NamesReadOnlyMember(const Json& request) {
    return !AllFields<ParameterModel>(
        [&](const auto& field) { return !field.traits.readOnly || !FindMember(request, field.key); });
}

}  // namespace

JsonResult ModelFromJSON(const Json& request, ParameterModel& model, JsonFlags flags) {
    JsonResult result = RecordFromJSON(request, model, flags, kWritableFields);
    return result && NamesReadOnlyMember(request) ? JsonResult::Failure() : result;
}

JsonResult ModelToJSON(Json& target, const ParameterModel& model, JsonFlags flags) {
    return ToJSON(target, model, flags);
}

JsonResult ModelDiffToJSON(Json& target, const ParameterModel& model, ParameterModel& reference, JsonFlags flags) {
    return DiffToJSON(target, model, reference, flags);
}

JsonResult ModelFullDiffToJSON(Json& target, const ParameterModel& model, ParameterModel& reference, JsonFlags flags) {
    MakeDifferent(model, reference);

    // The difference only serves to find out what the request admits; it counts as sent once the answer is written.
    ParameterModel advanced = reference;
    Json difference = CopyJson(target);
    JsonResult result = ModelDiffToJSON(difference, model, advanced, flags);
    if (result) result = ModelToJSON(target, model, flags | JSONFLAG_WHOLESTACKS);
    if (result) reference = std::move(advanced);
    return result;
}

template JsonResult FromJSON(const Json&, PresetRecord&, JsonFlags, Bounds);
template JsonResult ToJSON(Json&, const PresetRecord&, JsonFlags);
template JsonResult DiffToJSON(Json&, const PresetRecord&, PresetRecord&, JsonFlags);

}  // namespace vantik
