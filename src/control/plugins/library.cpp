#include "control/plugins/library.h"

#include <cstdlib>

#include "base/guarded.h"
#include "base/log.h"

namespace vantik {
namespace {

void PluginLogCallback(uint32_t severity, const char* message) {
    if (severity >= VANTIK_LOG_DEBUG) return;
    Guarded(__func__, [&] { VANTIK_LOG_AT(static_cast<Severity>(severity)) << message; });
}

void UnloadAtExit() {
    SetHostLogCallback(nullptr);  // it may be gone by now, and a plug-in may still log
    CPluginLibraryCache::Instance().UnloadAll();
}

/// The name of a function that the table's version needs and lacks, or null. The table may end with that version.
const char* FindMissingEntry(const PluginFunctionTable& table) {
#define REQUIRE(entry) \
    if (!table.entry) return #entry

    REQUIRE(StaticInit);
    REQUIRE(StaticExit);
    REQUIRE(CanHost);
    REQUIRE(SetLoggerCallback);
    REQUIRE(SetLogSeverity);
    REQUIRE(NewParameters);
    REQUIRE(FreeParameters);
    REQUIRE(SetParameter);
    REQUIRE(TerminateProcess);
    REQUIRE(ExitProcess);
    REQUIRE(SetMetadata);
    REQUIRE(GetMetadataInfos);
    REQUIRE(FreeMetadataInfos);
    REQUIRE(StartUpdateThread);
    REQUIRE(StopUpdateThread);
    REQUIRE(ProcessInsert);
    REQUIRE(NewClient);
    REQUIRE(DeleteClient);
    REQUIRE(ProcessJson);
    REQUIRE(FreeJsonAnswer);
    REQUIRE(LoadState);
    REQUIRE(SaveState);
    REQUIRE(GetVarsXml);
    if (table.version < kVersionWithChunkSizes) REQUIRE(InitProcess2);
    if (table.version >= kVersionWithChunkSizes) REQUIRE(InitProcess3);
    if (table.version >= kVersionWithChunkSizes) REQUIRE(GetPossibleChunkSizeInFrames);
    if (table.version >= kVersionWithHostStorage) REQUIRE(SetPresetManager);
    if (table.version >= kVersionWithMetadataMulti) REQUIRE(SetMetadataMulti);
    if (table.version >= kVersionWithIsActive) REQUIRE(IsActive);
    return nullptr;

#undef REQUIRE
}

CPluginLibraryCache::Entry Load(const std::string& path) {
    platform::CDynamicLibrary code(path);
    if (!code) return {};

    const auto init = code.Find<decltype(TARVEX_Plugin_Init)>("TARVEX_Plugin_Init");
    if (!init) {
        VANTIK_LOG(Warn) << path << " TARVEX_Plugin_Init not found";
        return {};
    }
    const PluginFunctionTable* table = init();
    if (!table) {
        VANTIK_LOG(Warn) << path << ".TARVEX_Plugin_Init failed";
        return {.library = nullptr, .gaveNoTable = true};
    }
    if (const char* missing = FindMissingEntry(*table)) {
        VANTIK_LOG(Warn) << path << " " << missing << " not found";
        return {};
    }

    table->SetLoggerCallback(PluginLogCallback);
    table->SetLogSeverity(static_cast<uint32_t>(GetLogSeverity()));
    if (!table->StaticInit()) {
        VANTIK_LOG(Warn) << path << ".StaticInit failed";
        return {};
    }
    // Exit handlers run last to first, so one that is added only now runs before the library's statics are destroyed.
    std::atexit(UnloadAtExit);
    return {std::make_shared<CPluginLibrary>(std::move(code), *table)};
}

}  // namespace

CPluginLibraryCache& CPluginLibraryCache::Instance() {
    static auto& cache = *new CPluginLibraryCache;
    return cache;
}

CPluginLibraryCache::Entry CPluginLibraryCache::Get(const std::string& absolutePath) {
    const std::lock_guard lock(mutex_);
    const auto [entry, isNew] = entries_.try_emplace(absolutePath);
    if (isNew) entry->second = Load(absolutePath);
    return entry->second;
}

void CPluginLibraryCache::UnloadAll() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace vantik
