#include "control/plugins/loader.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "base/log.h"
#include "base/product.h"
#include "base/text.h"
#include "control/plugins/host_services.h"

namespace vantik {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPluginsKey = "TARVEX_PLUGINS";
constexpr std::array<std::pair<const char*, const char*>, 2> kDefaultPlugins{{
    {"watermark", "libtarvex.watermark.so"},
    {"stream", "libtarvex.stream.so"},
}};

struct WantedPlugin {
    std::string name;
    std::string path;
    bool namedByHost;
};

/// Reads "name=path|path|...". An empty name counts as none. The first path given for a name holds.
std::vector<WantedPlugin> ListWanted(const CParameters& parameters) {
    std::vector<WantedPlugin> list;
    const auto want = [&](std::string_view name, std::string_view path, bool namedByHost) {
        if (std::ranges::count(list, name, &WantedPlugin::name) > 0) return;
        list.push_back({std::string(name), std::string(path), namedByHost});
    };

    const std::string text = parameters.Get(kPluginsKey);
    int unnamed = 0;
    for (const std::string_view piece : Split(text, '|')) {
        const size_t equals = piece.find('=');
        const std::string_view name = equals == std::string_view::npos ? std::string_view() : piece.substr(0, equals);
        const std::string_view path = equals == std::string_view::npos ? piece : piece.substr(equals + 1);
        if (!name.empty()) {
            want(name, path, true);
        } else if (!path.empty()) {
            want("plug" + std::to_string(++unnamed), path, true);
        }
    }
    if (parameters.Get("TARVEX_PLUGINS_NODEFAULT").empty()) {
        for (const auto& [name, path] : kDefaultPlugins) want(name, path, false);
    }
    return list;
}

/// The working directory counts only for what the host named: a file dropped there must not run unasked.
std::vector<fs::path> SearchDirectories(const fs::path& libraryDirectory, bool namedByHost) {
    std::vector<fs::path> directories;
    if (libraryDirectory.filename() == "bin") directories.push_back(libraryDirectory.parent_path() / "lib");
    directories.push_back(libraryDirectory);
    std::error_code ignored;
    if (namedByHost) directories.push_back(fs::current_path(ignored));
    return directories;
}

std::shared_ptr<const CPluginLibrary> FindLibrary(const WantedPlugin& wanted) {
    const fs::path& libraryDirectory = platform::OwnLibraryDirectory();
    bool gaveNoTable = false;
    for (const fs::path& directory : SearchDirectories(libraryDirectory, wanted.namedByHost)) {
        const fs::path path = directory / wanted.path;
        if (!path.is_absolute()) continue;  // the directory is unknown
        const auto entry = CPluginLibraryCache::Instance().Get(path);
        if (entry.library) return entry.library;
        gaveNoTable |= entry.gaveNoTable;
    }
    VANTIK_LOG(Verb3) << "Can not load plugin " << wanted.path
                      << (gaveNoTable ? " failed init" : " from " + libraryDirectory.string());
    return nullptr;
}

bool FitsInstance(const PluginFunctionTable& table, const std::string& path, bool fileMode) {
    const auto isStereo = [&](uint64_t ports) { return ports * table.channels == kHostChannels; };

    if (!table.CanHost(&HostServices())) {
        VANTIK_LOG(Info) << "Plugin " << path << " refused to be hosted by us";
    } else if (fileMode && !(table.modes & PLUGIN_MODE_FILE)) {
        VANTIK_LOG(Info) << "Plugin " << path << " does not support file mode";
    } else if (!fileMode && !(table.modes & PLUGIN_MODE_LIVE)) {
        VANTIK_LOG(Info) << "Plugin " << path << " does not support live mode " << std::hex << table.modes;
    } else if (table.sample_rate != kHostSampleRate) {
        VANTIK_LOG(Fatal) << "Plugin " << path << " has not same samplerate, canceling";
    } else if (!isStereo(table.inputs)) {
        VANTIK_LOG(Fatal) << "Plugin " << path << " has not same number of inputs, canceling";
    } else if (table.outputs != 0 && !isStereo(table.outputs)) {
        VANTIK_LOG(Fatal) << "Plugin " << path << " has not same number of outputs, canceling";
    } else {
        return true;
    }
    return false;
}

bool FitsChunkSize(const CPlugin& plugin, const std::string& path, uint32_t frames) {
    const std::vector<uint32_t> sizes = plugin.GetSupportedFrames();
    std::string possible = " possible:";
    for (const uint32_t size : sizes) possible += std::to_string(size) + ",";

    if (std::ranges::count(sizes, frames) == 0) {
        VANTIK_LOG(Fatal) << "Plugin " << path << " does not support chunk size " << frames << possible;
        return false;
    }
    VANTIK_LOG(Info) << "Plugin " << path << " Selecting processing frames per chunk=" << frames << possible;
    return true;
}

bool EnsureDirectory(const fs::path& directory) {
    std::error_code error;
    if (fs::exists(directory, error)) return true;
    VANTIK_LOG(Info) << "Path " << directory.string() << " does not exist, creating";
    fs::create_directory(directory, error);
    return !error;
}

/// The plug-in's own directory within the instance's; empty when it cannot have one.
std::string PrepareDirectory(const fs::path& storagePath, const std::string& name) {
    if (storagePath.empty()) return {};

    const bool staysInside = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
    const fs::path directory = storagePath / name;
    if (staysInside && EnsureDirectory(directory)) return directory;
    VANTIK_LOG(Error) << "Can not create storage directory '" << directory.string() << "' for plugin " << name;
    return {};
}

bool Initialise(CPlugin& plugin, const PluginSetup& setup) {
    for (const auto& [key, value] : setup.parameters.All()) {
        if (!value.empty() && key != kPluginsKey) plugin.SetParameter(key, value);
    }
    if (setup.hostStorage) plugin.SetPresetManager(*setup.hostStorage);
    return plugin.CheckFrames(PrepareDirectory(setup.storagePath, plugin.GetName()), setup.framesPerChunk);
}

void LoadPlugin(const WantedPlugin& wanted, const PluginSetup& setup, CPluginList& plugins) {
    const auto library = FindLibrary(wanted);
    if (!library) return;
    const PluginFunctionTable& table = library->Table();
    VANTIK_LOG(Info) << "Loaded plugin " << wanted.path << " name='" << table.name
                     << "' version=" << table.version_text;

    const auto plugin = std::make_shared<CPlugin>(wanted.name, library);
    if (!FitsInstance(table, wanted.path, setup.fileMode)) return;
    if (!FitsChunkSize(*plugin, wanted.path, setup.framesPerChunk)) return;
    if (!Initialise(*plugin, setup) || !plugins.AddPlugin(plugin)) {
        VANTIK_LOG(Fatal) << "Can not init plugin " << wanted.path << " failed init";
    }
}

}  // namespace

void LoadPlugins(const PluginSetup& setup, CPluginList& plugins) {
    for (const WantedPlugin& wanted : ListWanted(setup.parameters)) LoadPlugin(wanted, setup, plugins);
}

}  // namespace vantik
