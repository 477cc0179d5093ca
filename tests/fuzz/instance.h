#pragma once

#include <map>
#include <memory>
#include <string>

#include "control/controller.h"
#include "services/memory_preset_provider.h"

namespace vantik::fuzz {

/// Contents by name.
using Files = std::map<std::string, std::string>;

/// Two presets and a state, with "Rock" on air: an instance starts much faster on these than on nothing.
Files SmallStorage();

/// A controller that has started on files in memory, and one client of it. It has no threads.
class CInstance {
public:
    explicit CInstance(Files files, const CParameters& parameters = {});

    CSkyvaneProcessing& Controller() { return controller_; }
    const Files& StoredFiles() const { return storage_->Content(); }

    /// Writes a file behind the controller's back and tells it so. No content removes the file.
    void ChangeFile(const std::string& name, std::string_view content);

    /// The answer, which must be JSON.
    std::string Ask(std::string_view request);

    /// The values that an operator has set and would miss, as text.
    std::string Values();

    /// Requires finite audio, a model that can be read, and the same values after a restart.
    void RequireFitForAir();

private:
    struct Storage : CMemoryPresetProvider {
        explicit Storage(Files files) { files_ = std::move(files); }
        Files& Content() { return files_; }
    };

    void RequireFiniteAudio();

    const CParameters parameters_;
    const std::shared_ptr<Storage> storage_;
    CSkyvaneProcessing controller_;
    std::unique_ptr<CJsonConversation> client_;
};

}  // namespace vantik::fuzz
