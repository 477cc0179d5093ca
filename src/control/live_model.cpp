#include "control/live_model.h"

#include <tuple>

#include "base/log.h"
#include "dsp/frame/preset_mode.h"
#include "params/model_json.h"

namespace vantik {
namespace {

constexpr std::chrono::milliseconds kVuRefreshInterval{40};

/// All that a `set` can write.
auto WritableMembers(ParameterModel& model) {
    return std::tie(model.processorname, model.settings, model.presetfilters, model.preset, model.presetinfo);
}

auto CopyOfWritableMembers(ParameterModel& model) {
    return std::apply([](const auto&... member) { return std::tuple(member...); }, WritableMembers(model));
}

/// The name of the preset that a `set` asks to put on air, or null.
const Json* RequestedPreset(const Json& request) {
    const Json* info = FindMember(request, "presetinfo");
    const Json* name = info ? FindMember(*info, "name") : nullptr;
    return name && !name->IsNull() ? name : nullptr;
}

JsonResult AtPresetName(JsonResult result) {
    if (!result) result.PushPath("name").PushPath("presetinfo");
    return result;
}

JsonResult Logged(std::string_view operation, JsonResult result) {
    if (!result) VANTIK_LOG(Error) << operation << ":" << result.FormatMessage();
    return result;
}

}  // namespace

CLiveModel::CLiveModel(const CParameters& parameters, const dsp::ChainOptions& options, dsp::CInsertHost& inserts)
    : chain_(dsp::CreateStages(options, model_, inserts)),
      undoRedo_("preset", model_.undoredo, *this),
      presets_(parameters, model_, *this) {}

JsonResult CLiveModel::GetJSON(Json& target) {
    RefreshVu();
    return ReadValues(target);
}

JsonResult CLiveModel::DiffToJSON(Json& target, ParameterModel& reference, bool full) {
    RefreshVu();
    const auto write = full ? ModelFullDiffToJSON : ModelDiffToJSON;
    return Logged("DiffToJSON", write(target, model_, reference, JSONFLAG_FILTER));
}

CLiveModel::SetOutcome CLiveModel::SetJSON(const Json& request, ParameterModel& reference) {
    const Json undoValue = undoRedo_.GetValueForUndo(request);
    if (JsonResult refusal = Apply(request, JSONFLAG_SENT); !refusal) return {std::move(refusal), false};

    ModelFromJSON(request, reference, JSONFLAG_TAGSONLY);  // what one model accepts, any does
    JsonResult result = LoadRequestedPreset(request);
    TakeEffect();
    if (!(undoValue == request)) undoRedo_.Submit(undoValue, request);
    return {std::move(result), true};
}

void CLiveModel::SetPreset(const PresetRecord& preset) {
    model_.preset = preset;
    chain_->UpdateSettings(dsp::CStageChainBase::Change::NewSound);
}

PresetRecord CLiveModel::FittedToMode(PresetRecord preset) const {
    SetupVu offered;
    dsp::ApplyPresetMode(preset, offered);
    return preset;
}

JsonResult CLiveModel::ReadValues(Json& shape) {
    return Logged("GetJSON", ModelToJSON(shape, model_, JSONFLAG_FILTER));
}

JsonResult CLiveModel::Replay(const Json& action) {
    const auto before = CopyOfWritableMembers(model_);
    // A step back may hold a text from before the bounds on what clients send, such as an older state's.
    JsonResult result = Apply(action, {});
    if (result) result = LoadRequestedPreset(action);
    if (result) {
        // A step is an edit like any other: the stages follow its values smoothly, and one that names a preset has
        // already put it on air as a new sound.
        TakeEffect();
    } else {
        WritableMembers(model_) = before;  // the values were meant for a preset that does not load any more
    }
    return result;
}

JsonResult CLiveModel::Apply(const Json& request, JsonFlags flags) {
    if (const Json* name = RequestedPreset(request); name && !name->IsString()) {
        return AtPresetName(JsonResult::Failure("needs a string"));
    }

    const auto before = CopyOfWritableMembers(model_);
    JsonResult result = ModelFromJSON(request, model_, flags | JSONFLAG_TAGSONLY);
    if (!result) {
        VANTIK_LOG(Verb5) << "SetJSON setting back already made changes because error";
        WritableMembers(model_) = before;
    }
    return result;
}

JsonResult CLiveModel::LoadRequestedPreset(const Json& request) {
    const Json* name = RequestedPreset(request);
    if (!name) return {};

    VANTIK_LOG(Verb4) << " CSkyvaneProcessing::SetJSON request setting Onair to " << StringOf(*name);
    JsonResult result = AtPresetName(presets_.Load(StringOf(*name)));
    if (result) presets_.SaveOnAir();
    return result;
}

void CLiveModel::TakeEffect() {
    chain_->UpdateSettings();  // first, because it fits the preset to its mode
    UpdatePresetChanged(model_);
}

void CLiveModel::RefreshVu() {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextVuRefresh_) return;
    nextVuRefresh_ = now + kVuRefreshInterval;
    chain_->GetVU();
}

}  // namespace vantik
