#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/parameters.h"
#include "dsp/frame/processor.h"
#include "params/json_binding.h"
#include "params/json_result.h"
#include "params/model.h"
#include "storage/preset_manager.h"
#include "storage/undo_redo.h"

namespace vantik {

/// The parameter model that is on air, with all that must keep in step with it: the chain that runs it, the presets
/// it is loaded from and its undo history.
///
/// It has no lock. It belongs to the update thread while that runs, and to the thread that creates or ends the
/// instance before and after; other threads use only what the chain allows them.
class CLiveModel final : private CPresetHost, private CUndoTarget {
public:
    struct SetOutcome {
        JsonResult result;
        bool applied;  ///< the values were taken; true also when the preset that the request named then failed to load
    };

    CLiveModel(const CParameters& parameters, const dsp::ChainOptions& options, dsp::CInsertHost& inserts);

    dsp::CStageChainBase& Chain() const { return *chain_; }
    CPreset& Presets() { return presets_; }
    CUndoRedo& UndoRedo() { return undoRedo_; }

    /// How the storage asks for a save while the update thread runs; empty otherwise.
    void SetSaveRequest(std::function<void()> request) { saveRequest_ = std::move(request); }

    /// How many steps can be undone, and how many redone.
    std::pair<size_t, size_t> UndoSteps() const { return {model_.undoredo.undo.size(), model_.undoredo.redo.size()}; }

    /// `get`: replaces the request's argument by the values it names.
    JsonResult GetJSON(Json& target);

    /// `change`: the same with only what differs from a client's reference, or with everything when `full`.
    /// The reference takes what is sent.
    JsonResult DiffToJSON(Json& target, ParameterModel& reference, bool full);

    /// `set`: applies the request whole or not at all, puts the preset on air that it may name, and records it for
    /// undo. The client's reference takes the values too, so that they are not sent back.
    SetOutcome SetJSON(const Json& request, ParameterModel& reference);

private:
    void SetPreset(const PresetRecord& preset) override;
    PresetRecord FittedToMode(PresetRecord preset) const override;
    void UpdateSettings() override { chain_->UpdateSettings(); }
    void RequestSave() override {
        if (saveRequest_) saveRequest_();
    }
    JsonResult ReadValues(Json& shape) override;
    JsonResult Replay(const Json& action) override;

    /// Reads the request into the model; a refusal changes nothing.
    JsonResult Apply(const Json& request, JsonFlags flags);

    /// Puts the preset on air that an applied request names, if any; a failure changes nothing.
    JsonResult LoadRequestedPreset(const Json& request);

    /// Hands the model to the chain and updates the status.
    void TakeEffect();

    /// Collects the meters, unless that was done a moment ago.
    void RefreshVu();

    ParameterModel model_;
    std::unique_ptr<dsp::CStageChainBase> chain_;
    CUndoRedo undoRedo_;
    CPreset presets_;
    std::chrono::steady_clock::time_point nextVuRefresh_;
    std::function<void()> saveRequest_;
};

}  // namespace vantik
