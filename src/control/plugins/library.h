#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dynamic_library.h"
#include "vantik/plugin.h"

namespace vantik {

/// The first version of the function table that has...
enum TableVersion : uint8_t {
    kVersionWithChunkSizes = 2,
    kVersionWithHostStorage = 2,
    kVersionWithMetadataMulti = 3,
    kVersionWithIsActive = 4,
};

/// A plug-in's library, initialised and with a complete table. All instances that name its path share it.
class CPluginLibrary {
public:
    CPluginLibrary(platform::CDynamicLibrary code, const PluginFunctionTable& table)
        : code_(std::move(code)), table_(table) {}
    ~CPluginLibrary() { table_.StaticExit(); }

    const PluginFunctionTable& Table() const { return table_; }

private:
    platform::CDynamicLibrary code_;
    const PluginFunctionTable& table_;
};

/// The libraries that the process has tried to load. A path is tried once, whatever comes of it. Any thread.
class CPluginLibraryCache {
public:
    struct Entry {
        std::shared_ptr<const CPluginLibrary> library;  ///< null when it failed
        bool gaveNoTable = false;
    };

    /// Never destroyed, so that it is still there for the exit handler.
    static CPluginLibraryCache& Instance();

    /// A library that is there but of no use is logged the first time.
    Entry Get(const std::string& absolutePath);

    /// Shuts down and closes the libraries when the process exits. One that an instance still uses stays until that
    /// has ended.
    void UnloadAll();

private:
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace vantik
