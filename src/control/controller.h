#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/parameters.h"
#include "control/host_storage.h"
#include "control/live_model.h"
#include "control/metadata.h"
#include "control/plugins/insert_points.h"
#include "control/plugins/plugin_list.h"
#include "control/process_statistics.h"
#include "services/auth_store.h"
#include "services/event_service.h"
#include "services/json_controller.h"

namespace vantik {

/// The processing controller: everything one instance knows and does, without its threads.
///
/// Methods that name no thread belong to the update thread while that runs, and before and after to the thread that
/// creates or ends the instance.
class CSkyvaneProcessing final : public CJsonController {
public:
    CSkyvaneProcessing(const CParameters& parameters, uint32_t framesPerChunk, bool fileMode,
                       std::shared_ptr<CPresetProvider> provider);

    // Life cycle, in this order

    /// Inserts the plug-ins that the parameters ask for. False when their descriptions do not merge.
    bool InsertPlugins(const CParameters& parameters, const std::optional<HostStorage>& hostStorage);

    /// Loads the accounts and the state. What is missing or damaged is logged and done without.
    void InitProcess3Hook();
    /// `requestSave` has the state saved a while later; until `OnUpdateThreadStop`.
    void OnUpdateThreadStart(const std::shared_ptr<CEventService>& service, std::function<void()> requestSave);
    bool IsReadyToStart() const { return plugins_.AskAll(&CPlugin::IsReadyToStart); }
    void OnUpdateThreadStop();
    void PrintStatistics() const { statistics_.PrintStatistics(CProcessStatistics::Clock::now()); }

    // Audio thread

    void ProcessAudio(const float* input, float* output);
    void ProcessAudioPlanar(const float* const* input, float* const* output);

    // Any thread

    uint32_t GetFramesPerChunk() const { return framesPerChunk_; }
    uint32_t GetEstimatedDelay() const { return model_.Chain().GetLatency() + plugins_.GetLatency(); }
    const CPluginList& Plugins() const { return plugins_; }
    CMetadata& Metadata() { return metadata_; }
    std::unique_ptr<CJsonConversation> NewConversation() override;

    // Storage

    bool SaveState() override;

    /// Follows a change that someone else made. `path` is relative to the storage.
    void OnFileChanged(WatchEventKind kind, const std::string& path);

    // For the JSON commands

    CLiveModel& Model() { return model_; }
    const std::string& GetVarsXml() const { return description_; }
    std::string AuthCommand(const Json& argument);

    /// How often the accounts have changed.
    uint64_t GetAuthChanges() const { return authChanges_; }

private:
    /// The audio thread only counts what it would warn of; the update thread writes it, on its tick.
    void LogWhatTheAudioCounted();

    const uint32_t framesPerChunk_;
    const bool fileMode_;
    const std::shared_ptr<CPresetProvider> provider_;

    CPluginList plugins_;
    CInsertPoints inserts_{plugins_};
    CLiveModel model_;
    CMetadata metadata_{plugins_};
    CProcessStatistics statistics_;
    CAuthStore authStore_;
    uint64_t authChanges_ = 0;
    std::string description_;
    std::unique_ptr<CDirectoryWatcher> storageWatch_;
    std::unique_ptr<CEventTimer> audioTick_;  ///< writes what the audio thread only counted
};

}  // namespace vantik
