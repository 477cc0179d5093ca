#include "control/metadata.h"

#include <algorithm>

namespace vantik {
namespace {

/// What follows the plug-in's name and a dot; empty when the key is not addressed to it.
std::string KeyWithin(const CPlugin& plugin, const std::string& key) {
    const std::string prefix = plugin.GetName() + ".";
    return key.starts_with(prefix) ? key.substr(prefix.size()) : "";
}

}  // namespace

void CMetadata::OnUpdateThreadStart(CEventService& service, dsp::CStageChainBase& chain) {
    notifier_ = service.NewNotifier([this, &chain] { chain.SetMetadata(store_); });
    store_.SetListener([this] { notifier_->Notify(); });
    if (!store_.GetUnreadKeys().empty()) notifier_->Notify();
}

void CMetadata::OnUpdateThreadStop() {
    store_.SetListener(nullptr);
    notifier_.reset();
}

void CMetadata::SetMetadata(const std::string& key, const char* value) {
    const size_t dot = key.find('.');
    const bool addressed = dot != std::string::npos;
    const std::string bareKey = addressed ? key.substr(dot + 1) : key;

    if (dot == 0) {
        store_.Set(bareKey, value);
    } else if (CPlugin* addressee = addressed ? plugins_.Find(key.substr(0, dot)) : nullptr) {
        addressee->SetMetadata(bareKey, value);
    } else {
        store_.Set(bareKey, value);
        for (const auto& plugin : plugins_) plugin->SetMetadata(bareKey, value);
    }
}

void CMetadata::RemoveMetadata(const std::string& key) {
    store_.Remove(key);
    for (const auto& plugin : plugins_) plugin->SetMetadata(key, nullptr);
}

void CMetadata::SetMetadataMulti(const MetadataChanges& changes) {
    MetadataChanges forAll = changes;
    std::erase_if(forAll, [&](const auto& change) {
        return std::ranges::any_of(plugins_, [&](auto& plugin) { return !KeyWithin(*plugin, change.first).empty(); });
    });
    if (!forAll.empty()) store_.SetMany(forAll);

    for (const auto& plugin : plugins_) {
        MetadataChanges forPlugin = forAll;
        for (const auto& [key, value] : changes) {
            if (const std::string ownKey = KeyWithin(*plugin, key); !ownKey.empty()) forPlugin[ownKey] = value;
        }
        plugin->SetMetadataMulti(forPlugin);
    }
}

std::vector<MetadataInfo> CMetadata::GetMetadataInfos() const {
    std::vector<MetadataInfo> infos;
    for (const auto& plugin : plugins_) {
        for (const auto& [key, description] : plugin->GetMetadataInfos()) {
            infos.push_back({plugin->GetName() + "." + key, description});
        }
    }
    return infos;
}

}  // namespace vantik
