#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/json.h"
#include "base/parameters.h"
#include "services/auth_state.h"
#include "services/preset_provider.h"

namespace vantik {

struct AuthAnswer {
    std::string text;
    bool changed = false;  ///< the accounts are not what clients last saw
};

/// Keeps the accounts of the web interface in the storage. It checks no password itself.
class CAuthStore {
public:
    CAuthStore(const CParameters& parameters, std::shared_ptr<CPresetProvider> provider);

    /// Reads the accounts file, or seeds a missing one from the parameters. A damaged file, or one that lacks a member,
    /// is left alone, and every command fails until it loads.
    void LoadAuth();
    /// Reads the file again after a change on the storage. True if the accounts changed.
    bool OnFileChanged();
    /// Runs the `_auth` command; a change is saved before the answer is given.
    AuthAnswer Command(const Json& argument);

private:
    enum class Status { NotLoaded, Damaged, Loaded };

    /// False if the file is damaged.
    bool Load();
    bool Reload();
    void InitAccounts();
    bool SaveAuth();

    const CParameters parameters_;
    const std::shared_ptr<CPresetProvider> provider_;
    std::mutex mutex_;
    Status status_ = Status::NotLoaded;
    AuthState state_;
};

}  // namespace vantik
