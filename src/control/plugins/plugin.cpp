/*
 * Turns calls on one plug-in into calls through its function table, choosing by the table's
 * version where the entry points differ. The parameter set is made on demand by the setters and
 * handed over when `CheckFrames` creates the process, so parameters set later miss that step. Both
 * handles stay null until made and are released in the destructor.
 */
#include "control/plugins/plugin.h"

#include "base/log.h"
#include "control/plugins/host_services.h"

namespace vantik {

CPlugin::~CPlugin() {
    // `library_` and `service_` are members, so they outlive this body: the table can still be
    // called while the process ends.
    if (parameters_) table_.FreeParameters(parameters_);
    if (process_) table_.ExitProcess(process_);
}

std::vector<uint32_t> CPlugin::GetSupportedFrames() const {
    if (table_.version < kVersionWithChunkSizes) return {table_.frames};

    std::vector<uint32_t> sizes;
    // The plug-in ends its list with 0: {64, 128, 0} gives 64 and 128. A null list gives no sizes.
    for (const uint32_t* size = table_.GetPossibleChunkSizeInFrames(); size && *size != 0; ++size) {
        sizes.push_back(*size);
    }
    return sizes;
}

std::string CPlugin::GetVarsXml() const {
    const char* text = table_.GetVarsXml();
    return text ? text : "";
}

void CPlugin::SetParameter(const std::string& key, const std::string& value) {
    if (EnsureParameters()) table_.SetParameter(parameters_, key.c_str(), value.c_str());
}

void CPlugin::SetPresetManager(const HostStorage& storage) {
    if (table_.version < kVersionWithHostStorage) {
        VANTIK_LOG(Error) << "Can not set plugin's Preset Manager : unsupported version";
    } else if (EnsureParameters()) {
        table_.SetPresetManager(parameters_, name_.c_str(), storage.read, storage.reserved, storage.write,
                                storage.exists, storage.list, storage.freeList, storage.remove, storage.rename,
                                storage.readOnly, storage.user);
    }
}

bool CPlugin::CheckFrames(const std::string& storagePath, uint32_t frames) {
    process_ = table_.version < kVersionWithChunkSizes
                   ? table_.InitProcess2(&HostServices(), storagePath.c_str(), parameters_)
                   : table_.InitProcess3(&HostServices(), storagePath.c_str(), parameters_, frames);
    return process_ != nullptr;
}

void CPlugin::StartUpdateThread(std::shared_ptr<CEventService> service) {
    service_ = std::move(service);
    // The handle is taken from the stored member, since `service` has been moved from.
    table_.StartUpdateThread(process_, HandleOf(*service_));
}

bool CPlugin::IsActive() const {
    // The version is tested first so that an entry older tables lack is not called; such plug-ins
    // count as active if they have outputs.
    return table_.outputs != 0 && (table_.version < kVersionWithIsActive || table_.IsActive(process_) > 0);
}

void CPlugin::SetMetadataMulti(const MetadataChanges& changes) {
    if (table_.version < kVersionWithMetadataMulti) {
        for (const auto& [key, value] : changes) SetMetadata(key, value);
    } else if (!changes.empty()) {
        // Keys and values alternate and a null ends them: a=1, b=2 becomes "a", "1", "b", "2",
        // null. The keys are borrowed from `changes` for the call.
        std::vector<const char*> pairs;
        for (const auto& [key, value] : changes) pairs.insert(pairs.end(), {key.c_str(), value});
        pairs.push_back(nullptr);
        table_.SetMetadataMulti(process_, pairs.data());
    }
}

std::vector<MetadataInfo> CPlugin::GetMetadataInfos() const {
    const char** const list = table_.GetMetadataInfos(process_);
    if (!list) return {};

    std::vector<MetadataInfo> infos;
    for (const char** pair = list; pair[0] && pair[1]; pair += 2) infos.push_back({pair[0], pair[1]});
    // `pair` has moved on, so the plug-in gets back the pointer it gave.
    table_.FreeMetadataInfos(process_, list);
    return infos;
}

std::string CPlugin::ProcessJson(void* client, const std::string& request) {
    uint32_t changed = 0;
    // The plug-in's own function frees the answer, after the returned string has copied it.
    const std::unique_ptr<const char, void (*)(const char*)> answer(
        table_.ProcessJson(client, request.c_str(), &changed), table_.FreeJsonAnswer);
    return answer ? answer.get() : "";
}

bool CPlugin::EnsureParameters() {
    if (!parameters_) parameters_ = table_.NewParameters();
    return parameters_ != nullptr;
}

}  // namespace vantik
