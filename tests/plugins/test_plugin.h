#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/test_instance.h"
#include "platform/dynamic_library.h"
#include "support/log_capture.h"
#include "support/temp_directory.h"
#include "vantik/plugin.h"

namespace vantik {

/// A copy of the gain plug-in that no instance has seen yet, with a table that the test may alter.
class CTestPlugin {
public:
    explicit CTestPlugin(const std::string& fileName = "libcopy.so")
        : path_(directory_.Path() / fileName), code_((std::filesystem::copy_file(GAIN_PLUGIN, path_), path_)) {}

    const std::filesystem::path& Directory() const { return directory_.Path(); }
    std::string Path() const { return path_; }

    /// Its entry in `TARVEX_PLUGINS`.
    std::string As(std::string_view name) const { return Concat(name, "=", Path(), "|"); }

    PluginFunctionTable*& Table() const { return *code_.Find<PluginFunctionTable*>("gainPluginTable"); }
    PluginFunctionTable* operator->() const { return Table(); }

private:
    CTempDirectory directory_;
    std::filesystem::path path_;
    platform::CDynamicLibrary code_;
};

/// What the altered entries of a table have seen. They are plain functions, so there is one list for all.
class CCalls {
public:
    void Add(std::string call) {
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        added_.notify_all();
    }

    /// Empties the list, after waiting for it to hold `count` calls.
    std::vector<std::string> Take(size_t count = 0) {
        std::unique_lock lock(mutex_);
        added_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
        return std::exchange(calls_, {});
    }

private:
    std::mutex mutex_;
    std::condition_variable added_;
    std::vector<std::string> calls_;
};
inline CCalls calls;

/// Has an entry add its name to the calls before it does its work.
#define SPY_ON(plugin, entry)                      \
    do {                                           \
        static decltype((plugin)->entry) original; \
        original = (plugin)->entry;                \
        (plugin)->entry = [](auto... arguments) {  \
            calls.Add(#entry);                     \
            return original(arguments...);         \
        };                                         \
    } while (false)

inline Parameters WithPlugins(const std::string& list, const std::string& gainPercent = "") {
    return MakeParameters({{"TARVEX_PLUGINS", list}, {"GAIN_PERCENT", gainPercent}});
}

/// The names of the instance and its plug-ins, as JSON.
inline std::string ModulesOf(vantik_Process* process) {
    return PrintJson(At(Parsed(CTestClient(process).Ask(R"({"_info":null})")), "_info._modules_"));
}

inline std::string SetGain(std::string_view name, int percent) {
    return Concat(R"({"set":{")", name, R"(":{"preset":{"amp":{"gain":)", std::to_string(percent), "}}}}}");
}

class PluginTest : public testing::Test {
protected:
    PluginTest() {
        calls.Take();
        vantik_SetLogSeverity(VANTIK_LOG_VERB3);
    }

    CLogCapture log{vantik_SetLoggerCallback};
    CTempDirectory storage;
    CTestPlugin plugin;
};

}  // namespace vantik
