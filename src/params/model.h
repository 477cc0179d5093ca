#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/product.h"
#include "params/field.h"
#include "params/history.h"
#include "params/preset.h"
#include "params/preset_info.h"
#include "params/settings.h"
#include "params/undo_record.h"
#include "params/vu.h"

namespace vantik {

struct StatusRecord {
    bool preset_changed = false;  // the live preset, or its information, differs from what is stored
    /// The storage does not hold the state or the on-air file as they are: a write failed and is being tried again,
    /// or someone deleted or damaged the file, which is about to be written again.
    bool state_unsaved = false;
    std::string version = VANTIK_VERSION;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"preset_changed", &StatusRecord::preset_changed},
            Field{"state_unsaved", &StatusRecord::state_unsaved},
            Field{"version", &StatusRecord::version},
        };
    }
};

/// All that a client can see of an instance. The controller owns the live model; each client owns another, the
/// reference, which holds what that client has been sent. A model has no lock of its own.
struct ParameterModel {
    /// Bytes. The station's name is in every client's first answer, and in the names of downloaded files.
    static constexpr int kMaxProcessorNameBytes = 128;

    std::string processorname = "My Processor Name";
    SettingsRecord settings;
    PresetRecord preset;  // what the chain runs with
    VuRecord vu;
    PresetRecord saved;    // the preset as it was last loaded or saved
    PresetRecord factory;  // the factory preset it derives from
    PresetInfoRecord presetinfo;
    json_undoredo undoredo;
    HistoryRecord history;
    StatusRecord status;
    std::vector<PresetInfoRecord> presetlist;
    std::vector<FactoryListEntry> factorylist;
    PresetFiltersRecord presetfilters;

    /// Where `PresetListLookup` last found the current preset in the list, or -1; not part of the JSON.
    std::int64_t current_preset_index = -1;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"processorname", &ParameterModel::processorname}.Range(0, kMaxProcessorNameBytes),
            Field{"settings", &ParameterModel::settings},
            Field{"preset", &ParameterModel::preset},
            Field{"vu", &ParameterModel::vu}.ReadOnly(),
            Field{"saved", &ParameterModel::saved}.ReadOnly(),
            Field{"factory", &ParameterModel::factory}.ReadOnly(),
            Field{"presetinfo", &ParameterModel::presetinfo},
            Field{"undoredo", &ParameterModel::undoredo}.ReadOnly(),
            Field{"history", &ParameterModel::history}.ReadOnly(),
            Field{"status", &ParameterModel::status}.ReadOnly(),
            Field{"presetlist", &ParameterModel::presetlist}.ReadOnly(),
            Field{"factorylist", &ParameterModel::factorylist}.ReadOnly(),
            Field{"presetfilters", &ParameterModel::presetfilters},
        };
    }
};

/// Points `current_preset_index` at the entry of the preset list that bears the current preset's name.
void PresetListLookup(ParameterModel& model);

/// The entry at `current_preset_index`, or null. Valid until the list changes.
const PresetInfoRecord* CurrentPresetListEntry(const ParameterModel& model);

/// Works out anew whether the live preset or its information differs from what is stored.
void UpdatePresetChanged(ParameterModel& model);

}  // namespace vantik
