#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "params/json_result.h"
#include "params/undo_record.h"

namespace vantik {

/// What undo and redo need of the owner of the model.
class CUndoTarget {
public:
    /// Replaces each null in `shape` by what the model holds at that place, without refreshing the meters.
    virtual JsonResult ReadValues(Json& shape) = 0;

    /// Applies a `set` request without recording it; a request that is refused changes nothing.
    virtual JsonResult Replay(const Json& action) = 0;

protected:
    ~CUndoTarget() = default;
};

/// Records the `set` requests that touch one member of the model, and steps back and forth through them.
///
/// A step is itself a request: the one that puts back the former values at the places that were touched.
class CUndoRedo {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    /// Only requests that have the member `name` are recorded; with an empty name, all are.
    CUndoRedo(std::string name, json_undoredo& record, CUndoTarget& target,
              Clock clock = std::chrono::steady_clock::now);

    /// The request that would take this one back; ask before applying it. Null when there is none.
    Json GetValueForUndo(const Json& request);

    /// Records a request that was applied. Changes to the same places in quick succession, as when a control is
    /// dragged, make one step.
    void Submit(const Json& undoValue, const Json& request);

    /// One step. False when there is none, or when the model refuses it; a refused step is dropped.
    bool Undo();
    bool Redo();

private:
    bool Step(UndoStack& from, UndoStack& to, std::string_view warningWithoutWayBack);
    bool IsRecorded(const Json& request) const;

    /// Null when the model cannot tell.
    Json CurrentValuesAt(const Json& request);

    std::string name_;
    json_undoredo& record_;
    CUndoTarget& target_;
    Clock clock_;
    TimePoint mergeUntil_ = TimePoint::min();
};

}  // namespace vantik
