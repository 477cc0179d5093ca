#include "api/instance_setup.h"

#include <algorithm>

#include "api/host_preset_provider.h"
#include "base/log.h"
#include "base/product.h"
#include "base/text.h"
#include "services/file_preset_provider.h"
#include "services/memory_preset_provider.h"

namespace vantik {
namespace {

constexpr int kUnknownFileSeconds = 1800;

/// The length of the file is only reported.
bool CheckFileLength(const std::string& text) {
    const auto seconds = ParseInteger(text);
    if (!seconds) {
        VANTIK_LOG(Error) << "FILE_MODE needs a number of seconds";
    } else if (*seconds < 0) {
        VANTIK_LOG(Error) << "FILE_MODE needs a positive number of seconds";
    } else if (*seconds == 0) {
        VANTIK_LOG(Verb3) << "FILE_MODE with unknown length, using " << kUnknownFileSeconds << " seconds";
    } else {
        VANTIK_LOG(Verb3) << "FILE_MODE with " << *seconds << " seconds";
    }
    return seconds && *seconds >= 0;
}

std::shared_ptr<CPresetProvider> OpenStorage(const std::string& path, const std::optional<HostStorage>& hostStorage) {
    if (hostStorage) {
        VANTIK_LOG(Verb3) << "Using software passed preset provider";
        return std::make_shared<CHostPresetProvider>(*hostStorage);
    }
    if (path.empty()) {
        VANTIK_LOG(Warn) << "No storage path, will work on volatile memory";
        return std::make_shared<CMemoryPresetProvider>();
    }
    auto provider = std::make_shared<CFilePresetProvider>(path);
    if (provider->IsOK()) return provider;
    VANTIK_LOG(Fatal) << "Error accessing the save path directory, aborting";
    return nullptr;
}

}  // namespace

std::optional<InstanceSetup> PrepareInstance(const std::string& storagePath, const CParameterSet& parameters,
                                             uint32_t framesPerChunk) {
    if (const auto header = parameters.values.Find("LOG_HEADER")) SetThreadLogHeader(*header);
    EnsureLogger();

    const std::string fileLength = parameters.values.Get("FILE_MODE");
    const bool fileMode = !fileLength.empty();
    if (fileMode && !CheckFileLength(fileLength)) return std::nullopt;

    if (framesPerChunk == 0) framesPerChunk = kDefaultChunkFrames;
    if (std::ranges::count(kPossibleChunkFrames, framesPerChunk) == 0) {
        VANTIK_LOG(Fatal) << "Can not create the process instance with " << framesPerChunk
                          << " frames per chunk (allowed:#IO_AUDIOFRAME_COUNT_LIST)";
        return std::nullopt;
    }
    VANTIK_LOG(Verb) << kProductName << " Version " VANTIK_VERSION " " << (fileMode ? " (File mode)" : "");

    auto provider = OpenStorage(storagePath, parameters.storage);
    if (!provider) return std::nullopt;
    if (const auto readOnly = parameters.values.GetBool("STORAGE_RO")) provider->SetReadOnly(*readOnly);
    return InstanceSetup{parameters, framesPerChunk, fileMode, std::move(provider)};
}

}  // namespace vantik
