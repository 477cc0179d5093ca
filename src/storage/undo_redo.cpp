#include "storage/undo_redo.h"

#include <algorithm>

#include "base/log.h"

namespace vantik {
namespace {

constexpr std::chrono::seconds kMergeWindow{5};

/// The places that a request touches: its objects, with null for every other value.
Json JsonShapeOf(const Json& value) {
    if (!value.IsObject()) return {};
    Json shape = JsonObject();
    for (const auto& member : value.GetObject()) AddMember(shape, StringOf(member.name), JsonShapeOf(member.value));
    return shape;
}

/// Drops from a shape the places that the model did not fill: unknown and repeated keys. A step goes into the state
/// and preset files, where no request may decide how large or how deeply nested it is.
void KeepFilledPlaces(Json& shape) {
    Json filled = JsonObject();
    for (auto& [key, value] : shape.GetObject()) {
        if (value.IsObject()) KeepFilledPlaces(value);
        const bool isEmpty = value.IsNull() || (value.IsObject() && value.ObjectEmpty());
        if (!isEmpty) AddMember(filled, StringOf(key), std::move(value));
    }
    shape = std::move(filled);
}

/// True and false count as different kinds, so that switching a flag twice over makes a new step.
bool SameJsonShape(const Json& a, const Json& b) {
    if (a.GetType() != b.GetType()) return false;
    if (!a.IsObject()) return true;
    return a.MemberCount() == b.MemberCount() && std::all_of(a.MemberBegin(), a.MemberEnd(), [&](const auto& member) {
               const Json* other = FindMember(b, StringOf(member.name));
               return other && SameJsonShape(member.value, *other);
           });
}

}  // namespace

CUndoRedo::CUndoRedo(std::string name, json_undoredo& record, CUndoTarget& target, Clock clock)
    : name_(std::move(name)), record_(record), target_(target), clock_(std::move(clock)) {}

Json CUndoRedo::GetValueForUndo(const Json& request) {
    if (!request.IsObject()) return {};
    Json values = CurrentValuesAt(request);
    if (values.IsNull()) VANTIK_LOG(Warn) << "Undoredo GetValueForUndo FAILED";
    return values;
}

void CUndoRedo::Submit(const Json& undoValue, const Json& request) {
    if (undoValue.IsNull() || !IsRecorded(request) || undoValue.ObjectEmpty()) return;

    // The window opens with the step and is not prolonged, so a long drag leaves a step every few seconds.
    const TimePoint now = clock_();
    if (now < mergeUntil_ && !record_.undo.empty() && SameJsonShape(request, record_.undo.Top().action)) return;
    mergeUntil_ = now + kMergeWindow;

    record_.undo.Push({Date::Now(), CopyJson(undoValue)});
    record_.redo.Clear();
}

bool CUndoRedo::Undo() {
    return Step(record_.undo, record_.redo, "undo: failed to get redo value");
}

bool CUndoRedo::Redo() {
    return Step(record_.redo, record_.undo, "redo: failed to get undo value");
}

bool CUndoRedo::Step(UndoStack& from, UndoStack& to, std::string_view warningWithoutWayBack) {
    if (from.empty()) return false;

    // The step leaves its stack first: it may put another preset on air, which replaces both stacks.
    const Json action = CopyJson(from.Top().action);
    from.Pop();

    Json wayBack = CurrentValuesAt(action);
    if (wayBack.IsNull()) VANTIK_LOG(Warn) << warningWithoutWayBack;
    if (!target_.Replay(action)) return false;
    if (!wayBack.IsNull()) to.Push({Date::Now(), std::move(wayBack)});
    return true;
}

bool CUndoRedo::IsRecorded(const Json& request) const {
    if (name_.empty()) return request.IsObject();
    const Json* member = FindMember(request, name_);
    if (!member || member->IsNull()) return false;
    if (!member->IsObject()) {
        VANTIK_LOG(Warn) << "Submit " << PrintJson(request) << " change " << name_ << " but is not object";
    }
    return member->IsObject();
}

Json CUndoRedo::CurrentValuesAt(const Json& request) {
    // A null shape would ask for the whole model.
    Json values = JsonShapeOf(request);
    if (values.IsNull() || !target_.ReadValues(values) || values.IsNull()) return {};
    KeepFilledPlaces(values);
    return values;
}

}  // namespace vantik
