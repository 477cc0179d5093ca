#pragma once

#include <map>

#include "services/preset_provider.h"

namespace vantik {

/// Volatile storage: its files live as long as it does.
class CMemoryPresetProvider : public CPresetProvider {
public:
    bool Exists(const std::string& name) override;
    /// False if there is no such file.
    bool Remove(const std::string& name) override;
    bool Rename(const std::string& from, const std::string& to) override;
    std::optional<std::string> Read(const std::string& name) override;
    std::unique_ptr<CStorageOutput> OpenWrite(const std::string& name) override;
    /// In ascending byte order.
    std::optional<std::vector<std::string>> List() override;

protected:
    std::map<std::string, std::string> files_;
};

}  // namespace vantik
