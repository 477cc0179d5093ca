/*
 * Builds the table of factory presets from embedded JSON on the first request and answers lookups
 * in it. Each family's base is parsed once, then copied into each of its presets before the
 * preset's own differences are laid over it. The table is complete before it is handed out and
 * does not change afterwards, so pointers into it stay valid until the process ends.
 */
#include "storage/factory_presets.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "base/text.h"
#include "storage/stored_json.h"

namespace vantik {
namespace {

// The order here is the order of the table. Each family needs two data files: "tazolic" is read
// from "tazolic_base.json" and "tazolic_presets.json".
constexpr std::string_view kFamilies[] = {"vexmor", "tazolic"};
constexpr std::string_view kDefaultName = "Vexmor - Natural";

// The data is compiled in, so only a faulty build can make these throw.

Json ParseDataFile(const std::string& name) {
    auto data = ParseJson(FindEmbeddedFile(FactoryPresetFiles(), name).value());
    if (!data) throw std::logic_error(Concat("Factory presets: ", name, " is not JSON"));
    return std::move(*data);
}

void Require(const JsonResult& result, std::string_view where) {
    if (!result) throw std::logic_error(Concat("Factory presets: ", where, ": ", result.FormatMessage()));
}

void AppendFamily(std::vector<FactoryPreset>& table, std::string_view family) {
    PresetRecord base;
    Require(ReadStored(ParseDataFile(Concat(family, "_base.json")), base), family);

    const Json rows = ParseDataFile(Concat(family, "_presets.json"));
    for (const Json& row : rows.GetArray()) {
        FactoryPreset preset{{}, base};
        // Fills only the list entry part, so the values copied from the base stay as they are for
        // the next step, which can also name the preset in its message.
        Require(ReadStored<FactoryListEntry>(row, preset), family);
        Require(ReadStored(row["preset"], preset.preset), preset.name);
        table.push_back(std::move(preset));
    }
}

}  // namespace

PresetInfoRecord FactoryPreset::NewPresetInfo(std::string_view presetName) const {
    const Date now = Date::Now();
    return {.name = std::string(presetName),
            .factory_name = name,
            .create = now,
            .modify = now,
            .onair = {},
            .library = library,
            .tags = tags};
}

std::span<const FactoryPreset> GetFactoryPresets() {
    // Never destroyed: an instance may still save its state while the process exits.
    static const auto* const table = [] {
        // When parsing throws, the static stays uninitialized and the next call tries again.
        std::vector<FactoryPreset> presets;
        for (const std::string_view family : kFamilies) AppendFamily(presets, family);
        return new std::vector(std::move(presets));
    }();
    return *table;
}

const FactoryPreset* FindFactoryPreset(std::string_view name) {
    const auto presets = GetFactoryPresets();
    const auto found = std::ranges::find(presets, name, &FactoryPreset::name);
    return found == presets.end() ? nullptr : &*found;
}

const FactoryPreset& DefaultFactoryPreset() {
    // The result is dereferenced unchecked, so kDefaultName has to equal the full name of a preset
    // in the table.
    return *FindFactoryPreset(kDefaultName);
}

}  // namespace vantik
