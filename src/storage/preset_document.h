#pragma once

#include <string_view>

#include "base/json.h"
#include "params/json_result.h"
#include "params/undo_record.h"
#include "storage/factory_presets.h"

// The one form in which preset files, export bundles and the state hold a preset:
//
//     {"presetinfo": {...}, "preset": {differences from the factory preset}, "undoredo": {...}}

namespace vantik {

/// A preset with all that is stored along with it.
struct PresetFileRecord {
    PresetInfoRecord presetinfo;
    PresetRecord preset;
    json_undoredo undoredo;
    const FactoryPreset* factory = nullptr;
};

/// The record is whole, and has a factory, only when the result is a success.
struct PresetFileResult {
    PresetFileRecord record;
    JsonResult result;
};

/// Lays the document over the factory preset that it names. An unreadable undo history is no failure. Logs nothing;
/// `name` is for the messages.
PresetFileResult ParsePresetFile(const Json& document, std::string_view name);

/// What goes into a preset document; a member is left out when its source is null.
struct PresetParts {
    const PresetInfoRecord& info;
    bool withOnAirDate = false;
    const PresetRecord* values = nullptr;
    bool withAllValues = false;  ///< Else only those that differ from the factory preset, if that exists.
    const json_undoredo* undoredo = nullptr;
};

/// Appends the members to `document`.
Json MakePresetDocument(const PresetParts& parts, Json document = JsonObject());

}  // namespace vantik
