/*
 * Tells whether the live preset or its information has left its stored form. The list index is
 * refreshed first, because the comparison reads the entry it points at; without an entry, only the
 * two presets decide.
 */
#include "params/model.h"

#include <algorithm>

namespace vantik {

bool PresetDiffers(const PresetRecord& a, const PresetRecord& b) {
    return a != b;
}

bool PresetInfoEquals(const PresetInfoRecord& a, const PresetInfoRecord& b) {
    return AllFields<PresetInfoRecord>(
        [&](const auto& field) { return field.traits.isVolatile || a.*field.member == b.*field.member; });
}

void PresetListLookup(ParameterModel& model) {
    const PresetInfoRecord* cached = CurrentPresetListEntry(model);
    // The index is just a hint: the list may have been reordered since, so the name has to match
    // too before the linear search is skipped.
    if (cached && cached->name == model.presetinfo.name) return;

    const auto found = std::ranges::find(model.presetlist, model.presetinfo.name, &PresetInfoRecord::name);
    model.current_preset_index = found == model.presetlist.end() ? -1 : found - model.presetlist.begin();
}

const PresetInfoRecord* CurrentPresetListEntry(const ParameterModel& model) {
    const std::int64_t index = model.current_preset_index;
    return index >= 0 && index < std::ssize(model.presetlist) ? &model.presetlist[index] : nullptr;
}

void UpdatePresetChanged(ParameterModel& model) {
    PresetListLookup(model);
    const PresetInfoRecord* entry = CurrentPresetListEntry(model);
    model.status.preset_changed =
        (entry && !PresetInfoEquals(model.presetinfo, *entry)) || PresetDiffers(model.preset, model.saved);
}

}  // namespace vantik
