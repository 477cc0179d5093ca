#pragma once

#include <cstddef>

#include "base/json.h"
#include "params/date.h"
#include "params/field.h"
#include "params/json_stack.h"

namespace vantik {

inline constexpr std::size_t kUndoDepth = 30;

/// One step that can be undone or redone. A copy has an action of its own.
struct json_undoredo_entry {
    Date time;
    Json action;  // what taking the step writes into the model, shaped like a `set` request

    json_undoredo_entry() = default;
    json_undoredo_entry(Date when, Json what) : time(when), action(std::move(what)) {}
    json_undoredo_entry(const json_undoredo_entry& other) : time(other.time), action(CopyJson(other.action)) {}
    json_undoredo_entry(json_undoredo_entry&&) = default;
    json_undoredo_entry& operator=(const json_undoredo_entry& other) { return *this = json_undoredo_entry(other); }
    json_undoredo_entry& operator=(json_undoredo_entry&&) = default;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"time", &json_undoredo_entry::time},
            Field{"action", &json_undoredo_entry::action},
        };
    }
};

using UndoStack = json_stack<json_undoredo_entry, kUndoDepth>;

/// Tells a client which of its two buttons to enable.
struct UndoRedoAvailability {
    bool has_undo = false;
    bool has_redo = false;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"has_undo", &UndoRedoAvailability::has_undo},
            Field{"has_redo", &UndoRedoAvailability::has_redo},
        };
    }
};

/// The steps that undo and redo take, the top one first.
struct json_undoredo {
    UndoStack undo;
    UndoStack redo;

    /// In a client's reference, the flags as that client last got them: it may ask for them apart from the stacks.
    UndoRedoAvailability derivedSent;

    bool HasUndo() const { return !undo.empty(); }
    bool HasRedo() const { return !redo.empty(); }

    static constexpr auto Fields() {
        return FieldTable{
            Field{"undo", &json_undoredo::undo},
            Field{"redo", &json_undoredo::redo},
        };
    }

    UndoRedoAvailability Derived() const { return {HasUndo(), HasRedo()}; }
};

}  // namespace vantik
