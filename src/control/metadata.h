#pragma once

#include <memory>
#include <string>
#include <vector>

#include "control/metadata_store.h"
#include "control/plugins/plugin_list.h"
#include "services/event_service.h"

namespace vantik {

/// Takes the host's metadata to those they are meant for: the instance's own store, its plug-ins, or both.
class CMetadata {
public:
    explicit CMetadata(const CPluginList& plugins) : plugins_(plugins) {}

    // Update thread. Between the two, the chain is handed the store after every change.

    void OnUpdateThreadStart(CEventService& service, dsp::CStageChainBase& chain);
    void OnUpdateThreadStop();

    // Any thread

    /// "name.key" is for the plug-in of that name and ".key" for the instance. Any other key is for all, without what
    /// stands before its first dot.
    void SetMetadata(const std::string& key, const char* value);

    /// Removes the key, as it is written, everywhere.
    void RemoveMetadata(const std::string& key);

    /// "name.key" is for the plug-in of that name; any other key is for all, as it is written.
    void SetMetadataMulti(const MetadataChanges& changes);

    /// The keys that the plug-ins understand, as "name.key". The instance describes none of its own.
    std::vector<MetadataInfo> GetMetadataInfos() const;

private:
    const CPluginList& plugins_;
    std::unique_ptr<CEventNotifier> notifier_;
    CMetadataStore store_;
};

}  // namespace vantik
