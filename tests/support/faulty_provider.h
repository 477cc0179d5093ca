#pragma once

#include <cerrno>
#include <set>

#include "services/memory_preset_provider.h"

namespace vantik {

/// Storage in memory whose operations can be made to fail. Link `vantik_services` to use it.
class CFaultyProvider : public CMemoryPresetProvider {
public:
    enum class Fault { Read, Open, Write, Rename, Remove };

    /// From now on the operation fails with EIO for every name that starts with `prefix`.
    void Fail(Fault fault, std::string prefix = {}) { faults_.emplace(fault, std::move(prefix)); }
    void Heal() { faults_.clear(); }

    /// The files themselves, past all faults.
    std::map<std::string, std::string>& Files() { return files_; }
    /// How many files have been written.
    int WriteCount() const { return writeCount_; }

    bool Remove(const std::string& name) override {
        return !Fails(Fault::Remove, name) && CMemoryPresetProvider::Remove(name);
    }

    bool Rename(const std::string& from, const std::string& to) override {
        return !Fails(Fault::Rename, to) && CMemoryPresetProvider::Rename(from, to);
    }

    std::optional<std::string> Read(const std::string& name) override {
        if (Exists(name) && Fails(Fault::Read, name)) return std::nullopt;
        return CMemoryPresetProvider::Read(name);
    }

    /// A failing write leaves half the content behind, as a full disk does.
    std::unique_ptr<CStorageOutput> OpenWrite(const std::string& name) override {
        if (Fails(Fault::Open, name)) return nullptr;
        return std::make_unique<CStorageOutput>([this, name](const std::string& content) {
            const bool written = !Fails(Fault::Write, name);
            files_[name] = written ? content : content.substr(0, content.size() / 2);
            writeCount_ += written;
            return written;
        });
    }

private:
    bool Fails(Fault fault, const std::string& name) {
        for (const auto& [operation, prefix] : faults_) {
            if (operation == fault && name.starts_with(prefix)) {
                SetLastError(EIO);
                return true;
            }
        }
        return false;
    }

    std::set<std::pair<Fault, std::string>> faults_;
    int writeCount_ = 0;
};

}  // namespace vantik
