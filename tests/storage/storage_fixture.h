#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "params/model_json.h"
#include "storage/factory_presets.h"
#include "storage/preset_manager.h"
#include "support/faulty_provider.h"
#include "support/json_helpers.h"
#include "support/log_capture.h"

namespace vantik {

using Fault = CFaultyProvider::Fault;
using Names = std::vector<std::string>;

inline constexpr char kNatural[] = "Vexmor - Natural";
inline constexpr char kTazolic[] = "TZ II - NW16 - Natural";

/// A preset manager with its model, and in place of the audio chain a note of what that was last given.
struct Instance : CPresetHost {
    Instance(const CParameters& parameters, std::shared_ptr<CPresetProvider> provider)
        : presets(parameters, model, *this) {
        presets.SetProvider(std::move(provider), {.inContainer = false, .sleep = [](auto) {}});
    }
    virtual ~Instance() = default;

    void SetPreset(const PresetRecord& preset) override {
        model.preset = preset;
        UpdateSettings();
    }
    PresetRecord FittedToMode(PresetRecord preset) const override { return preset; }
    void UpdateSettings() override {
        chainPreset = model.preset;
        chainSettings = model.settings;
    }
    void RequestSave() override { ++saveRequests; }

    ParameterModel model;
    CPreset presets;
    PresetRecord chainPreset;
    SettingsRecord chainSettings;
    int saveRequests = 0;
};

/// One storage in memory, on which instances start one after the other.
class StorageTest : public testing::Test {
protected:
    StorageTest() { SetLogSeverity(Severity::Debug); }

    /// Drops the running instance without saving, as a crash would, and returns what the new one's `LoadState` says.
    bool Start(const CParameters& parameters = {}) {
        instance = std::make_unique<Instance>(parameters, storage);
        return Presets().LoadState();
    }

    CPreset& Presets() { return instance->presets; }
    ParameterModel& Model() { return instance->model; }
    std::map<std::string, std::string>& Files() { return storage->Files(); }

    /// The value at a dotted path of a stored file, as compact text.
    std::string Stored(const std::string& file, std::string_view path) {
        return PrintJson(At(Parsed(Files().at(file)), path));
    }

    /// Writes the file of a preset that differs from its factory preset in the limiter's drive.
    void PutPreset(const std::string& name, int drive, std::string_view factory = kNatural,
                   std::string_view date = "2024-05-01T10:20:30Z") {
        Files()[PresetFileName(name)] = PrintJson(
            JsonObject("presetinfo", JsonObject("name", name, "factory_name", factory, "create", date, "modify", date),
                       "preset", JsonObject("limiter", JsonObject("drive", drive))));
    }

    /// Starts with the presets "A" (drive 1, on air) and "B" (drive 2, of the other family).
    void StartWithTwoPresets(const CParameters& parameters = {}) {
        PutPreset("A", 1);
        PutPreset("B", 2, kTazolic);
        Start(parameters);
        log.Clear();
    }

    /// An unsaved edit with its undo step.
    void EditDrive(float drive) {
        float& live = Model().preset.limiter.drive;
        Model().undoredo.undo.Push(
            {Date::Now(), JsonObject("preset", JsonObject("limiter", JsonObject("drive", live)))});
        live = drive;
        UpdatePresetChanged(Model());
    }

    Names Listed() {
        Names names;
        for (const auto& entry : Model().presetlist) names.push_back(entry.name);
        return names;
    }

    /// All that a client could see.
    std::string Snapshot() { return PrintJson(AsJSON(Model(), JSONFLAG_HIDDEN)); }

    CLogCapture log;
    std::shared_ptr<CFaultyProvider> storage = std::make_shared<CFaultyProvider>();
    std::unique_ptr<Instance> instance;
};

inline Names KeysOf(const Json& object) {
    Names keys;
    for (const auto& member : object.GetObject()) keys.emplace_back(StringOf(member.name));
    return keys;
}

}  // namespace vantik
