#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/host_storage.h"
#include "control/metadata_store.h"
#include "control/plugins/library.h"
#include "services/event_service.h"

namespace vantik {

/// One plug-in within one instance. It hides the versions of the function table, whose comments in `vantik/plugin.h`
/// say which thread may call what.
class CPlugin {
public:
    CPlugin(std::string name, std::shared_ptr<const CPluginLibrary> library)
        : name_(std::move(name)), library_(std::move(library)), table_(library_->Table()) {}
    ~CPlugin();
    CPlugin(const CPlugin&) = delete;
    CPlugin& operator=(const CPlugin&) = delete;

    /// Its JSON member, the prefix of its metadata and the name of its directory.
    const std::string& GetName() const { return name_; }
    const PluginFunctionTable& Table() const { return table_; }
    std::vector<uint32_t> GetSupportedFrames() const;
    std::string GetVarsXml() const;

    // Creation, in this order

    void SetParameter(const std::string& key, const std::string& value);
    void SetPresetManager(const HostStorage& storage);

    /// Creates the plug-in's process for one of the supported frames. All methods below need that to have succeeded.
    bool CheckFrames(const std::string& storagePath, uint32_t frames);

    // Life cycle

    bool LoadState() { return table_.LoadState(process_); }
    bool SaveState() { return table_.SaveState(process_); }
    void StartUpdateThread(std::shared_ptr<CEventService> service);
    bool IsReadyToStart() const { return table_.IsReadyToStart && table_.IsReadyToStart(process_) != 0; }
    void StopUpdateThread() { table_.StopUpdateThread(process_); }

    /// Asks it to finish its work; negative on failure.
    int Exit() { return table_.TerminateProcess(process_); }

    // Audio

    void ProcessInsert(float* chunk, uint32_t point) { table_.ProcessInsert(process_, chunk, chunk, point); }

    /// Whether its output is to replace the signal; never for a plug-in that only listens.
    bool IsActive() const;

    /// The frames by which it delays the signal.
    uint32_t GetLatency() const { return table_.outputs != 0 && table_.GetLatency ? table_.GetLatency(process_) : 0; }

    // Metadata

    void SetMetadata(const std::string& key, const char* value) { table_.SetMetadata(process_, key.c_str(), value); }
    void SetMetadataMulti(const MetadataChanges& changes);
    std::vector<MetadataInfo> GetMetadataInfos() const;

    // JSON, for `CPluginClient`

    /// Null on failure.
    void* NewClient() { return table_.NewClient(process_); }
    void DeleteClient(void* client) { table_.DeleteClient(client); }
    std::string ProcessJson(void* client, const std::string& request);

private:
    /// Makes the parameter set at its first use; false when the plug-in gives none.
    bool EnsureParameters();

    const std::string name_;
    const std::shared_ptr<const CPluginLibrary> library_;
    const PluginFunctionTable& table_;
    void* parameters_ = nullptr;
    void* process_ = nullptr;
    std::shared_ptr<CEventService> service_;  ///< the process may point to it until its end
};

}  // namespace vantik
