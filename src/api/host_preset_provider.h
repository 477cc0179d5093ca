#pragma once

#include "control/host_storage.h"
#include "services/preset_provider.h"

namespace vantik {

/// Storage that the host keeps. Each instance has its own, since a provider serves one thread at a time.
class CHostPresetProvider final : public CPresetProvider {
public:
    explicit CHostPresetProvider(const HostStorage& host) : host_(host) {}

    bool IsReadOnly() const override { return host_.readOnly || CPresetProvider::IsReadOnly(); }

    bool Exists(const std::string& name) override;
    bool Remove(const std::string& name) override;
    bool Rename(const std::string& from, const std::string& to) override;
    /// A content of more than `kMaxStoredFileBytes` is refused.
    std::optional<std::string> Read(const std::string& name) override;
    std::unique_ptr<CStorageOutput> OpenWrite(const std::string& name) override;
    std::optional<std::vector<std::string>> List() override;

private:
    /// The host gives no reasons, so every failure is recorded as an I/O error.
    bool Succeeded(bool success);

    HostStorage host_;
};

}  // namespace vantik
