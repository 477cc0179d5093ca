/*
 * Checks how the host finds, names, loads and refuses plug-ins, and what it hands them at the
 * start: parameters, a storage directory, the host's own storage and the log. Most tests alter the
 * table of a CTestPlugin, create an instance from a list of plug-ins, then compare its module
 * names, the log and the recorded calls. In the lists of module names the empty first one belongs
 * to the host itself. Changes to a table must be made before the instance that is to see them.
 */
#include "plugins/test_plugin.h"

namespace vantik {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using PluginLoading = PluginTest;

/// Changes the working directory for as long as it lives.
class CWorkingDirectory {
public:
    explicit CWorkingDirectory(const fs::path& directory) { fs::current_path(directory); }
    ~CWorkingDirectory() { fs::current_path(previous_); }

private:
    // Initialised before the constructor's body runs, so it holds the directory from before the
    // change.
    const fs::path previous_ = fs::current_path();
};

// Wraps InitProcess3 to record the path it is given. The original sits in one static variable
// because the lambda cannot capture, so this serves one plug-in at a time.
void RecordStoragePath(const CTestPlugin& plugin) {
    static decltype(plugin->InitProcess3) original;
    original = plugin->InitProcess3;
    plugin->InitProcess3 = [](const vantik_HostServices* host, const char* path, void* parameters, uint32_t frames) {
        calls.Add(path);
        return original(host, path, parameters, frames);
    };
}

TEST_F(PluginLoading, TheListNamesPluginsInItsOrderAndTheyShareOneLibrary) {
    SPY_ON(plugin, StaticInit);
    // Mixes the forms an entry can take. Entries without a name, including the one that begins
    // with "=", are numbered plug1, plug2 and plug3 in turn; the empty entry and the second z add
    // no module and use up no number.
    const std::string list =
        Concat(plugin.As("z"), "|", plugin.Path(), "|z=/none.so|", plugin.As("a"), plugin.Path(), "|=", plugin.Path());
    const CTestInstance first("", WithPlugins(list));
    const CTestInstance second("", WithPlugins(plugin.As("stream")));

    EXPECT_EQ(ModulesOf(first), R"(["","z","plug1","a","plug2","plug3"])");
    EXPECT_EQ(ModulesOf(second), R"(["","stream"])");
    // Five modules in the first instance and one in the second share the library, so it is
    // initialised once.
    EXPECT_THAT(calls.Take(), ElementsAre("StaticInit"));
    EXPECT_TRUE(log.Has(Severity::Info, "Loaded plugin " + plugin.Path() + " name='Gain' version=1.0"));
    EXPECT_TRUE(log.Has(Severity::Info, " Selecting processing frames per chunk=64 possible:32,64,240,"));
}

TEST_F(PluginLoading, RelativePathsAreFoundBesideTheLibraryAndDefaultsNeverInTheWorkingDirectory) {
    // Carries the name of a default plug-in and lies in what becomes the working directory, where
    // the host would find it if it looked there for defaults.
    const CTestPlugin dropped("libtarvex.stream.so");
    const CWorkingDirectory there(dropped.Directory());

    // The module list without "stream" shows that the dropped library was not picked up.
    EXPECT_EQ(ModulesOf(CTestInstance("", WithPlugins("g=libgain_plugin.so"))), R"(["","g"])");
    const std::string libraryDirectory = fs::canonical(VANTIK_LIBRARY).parent_path();
    EXPECT_TRUE(log.Has(Severity::Verb3, "Can not load plugin libtarvex.stream.so from " + libraryDirectory));
    EXPECT_TRUE(log.Has(Severity::Verb3, "Can not load plugin libtarvex.watermark.so from "));

    log.Clear();
    const auto parameters =
        MakeParameters({{"TARVEX_PLUGINS", "libtarvex.stream.so"}, {"TARVEX_PLUGINS_NODEFAULT", "0"}});
    // Named in the list, the same file may come from the working directory.
    EXPECT_EQ(ModulesOf(CTestInstance("", parameters)), R"(["","plug1"])");
    EXPECT_FALSE(log.Has(Severity::Verb3, "Can not load plugin"));
}

TEST_F(PluginLoading, ALibraryInBinLooksInLibFirstWhereverTheHostHasMovedSince) {
    for (const char* directory : {"bin", "lib"}) fs::create_directory(storage.Path() / directory);
    fs::copy_file(VANTIK_LIBRARY, storage.Path() / "bin/libmoved.so");
    // A link leads to the same library as plugin, so the StaticInit replaced below is the one that
    // runs. The copy in bin is a separate library with an unchanged table and would print nothing.
    fs::create_symlink(plugin.Path(), storage.Path() / "lib/libg.so");
    fs::copy_file(GAIN_PLUGIN, storage.Path() / "bin/libg.so");
    plugin->StaticInit = [] { return std::fputs("from lib", stderr) >= 0; };

    const auto loadMoveAndCreate = [&] {
        fs::current_path(storage.Path());
        const platform::CDynamicLibrary moved("bin/libmoved.so");
        // The library was opened by a relative path. If it worked out its own directory from the
        // current one, it would now look in the wrong place.
        fs::current_path("/");
        moved.Find<decltype(vantik_InitProcess3)>("vantik_InitProcess3")("", WithPlugins("libg.so").get(), 0);
        // Leaves without running exit handlers or destructors. The text is not lost, as stderr is
        // unbuffered.
        std::_Exit(0);
    };
    EXPECT_EXIT(loadMoveAndCreate(), testing::ExitedWithCode(0), "from lib");
}

struct Refusal {
    // Takes the pointer by reference, so that a row can replace the whole table with null as well
    // as change its entries.
    void (*spoil)(PluginFunctionTable*& table);
    Severity severity;
    const char* message;  ///< with @ for the path
    const char* name = "bad";
    const char* fileMode = "";
};

// One row for each way to be turned away. With version set to 1 the host relies on InitProcess2
// and on the single frames value, so "possible:" lists just 128. The last two rows change nothing
// in the table: the name alone causes the refusal.
const Refusal kRefusals[] = {
    {[](auto*& t) { t = nullptr; }, Severity::Warn, "@.TARVEX_Plugin_Init failed"},
    {[](auto*& t) { t = nullptr; }, Severity::Verb3, "Can not load plugin @ failed init"},
    {[](auto*& t) { t->StaticInit = [] { return false; }; }, Severity::Warn, "@.StaticInit failed"},
    {[](auto*& t) { t->SetLoggerCallback = nullptr; }, Severity::Warn, "@ SetLoggerCallback not found"},
    {[](auto*& t) { t->IsActive = nullptr; }, Severity::Warn, "@ IsActive not found"},
    {[](auto*& t) { t->version = 1, t->InitProcess2 = nullptr; }, Severity::Warn, "@ InitProcess2 not found"},
    {[](auto*& t) { t->CanHost = [](auto*) { return false; }; }, Severity::Info, "Plugin @ refused to be hosted by us"},
    {[](auto*& t) { t->modes = 0x1a; }, Severity::Info, "Plugin @ does not support live mode 1a"},
    {[](auto*& t) { t->modes = 1; }, Severity::Info, "Plugin @ does not support file mode", "bad", "10"},
    {[](auto*& t) { t->sample_rate = 44100; }, Severity::Fatal, "Plugin @ has not same samplerate, canceling"},
    {[](auto*& t) { t->inputs = 0; }, Severity::Fatal, "Plugin @ has not same number of inputs, canceling"},
    {[](auto*& t) { t->outputs = 2; }, Severity::Fatal, "Plugin @ has not same number of outputs, canceling"},
    {[](auto*& t) { t->version = 1, t->frames = 128; }, Severity::Fatal,
     "Plugin @ does not support chunk size 64 possible:128,"},
    {[](auto*& t) { t->GetPossibleChunkSizeInFrames = []() -> const uint32_t* { return nullptr; }; }, Severity::Fatal,
     "Plugin @ does not support chunk size 64 possible:"},
    {[](auto*& t) { t->InitProcess3 = [](auto...) -> void* { return nullptr; }; }, Severity::Fatal,
     "Can not init plugin @ failed init"},
    {[](auto*&) {}, Severity::Error, "Adding plugin presetfilters: this name is reserved", "presetfilters"},
    {[](auto*&) {}, Severity::Fatal, "Can not init plugin @ failed init", "vu"},
};

TEST_F(PluginLoading, EachRefusalIsLoggedAndLeavesAWorkingInstance) {
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.message);
        // A fresh plug-in for each row, so that neither a spoiled table nor a remembered failure
        // carries over to the next.
        const CTestPlugin bad;
        refusal.spoil(bad.Table());
        // The bad one comes first, so the good one is loaded after the refusal.
        const std::string list = bad.As(refusal.name) + plugin.As("good");
        const CTestInstance instance("", MakeParameters({{"TARVEX_PLUGINS", list}, {"FILE_MODE", refusal.fileMode}}));

        EXPECT_TRUE(log.Has(refusal.severity, ReplaceAll(refusal.message, "@", bad.Path()))) << log.Text();
        EXPECT_EQ(ModulesOf(instance), R"(["","good"])");
        instance.Process(TwoTones(64));
        // Otherwise a message from this row could satisfy the next one.
        log.Clear();
    }
}

TEST_F(PluginLoading, ALibraryThatFailedIsNotTriedAgain) {
    // The host's own library serves as one that can be opened but has no TARVEX_Plugin_Init.
    EXPECT_EQ(ModulesOf(CTestInstance("", WithPlugins(VANTIK_LIBRARY))), R"([""])");
    EXPECT_TRUE(log.Has(Severity::Warn, VANTIK_LIBRARY " TARVEX_Plugin_Init not found"));

    log.Clear();
    EXPECT_EQ(ModulesOf(CTestInstance("", WithPlugins(VANTIK_LIBRARY))), R"([""])");
    // The plug-in is left out again, but silently: the failure is remembered and the entry is not
    // looked up a second time.
    EXPECT_FALSE(log.Has(Severity::Warn, "TARVEX_Plugin_Init"));
}

TEST_F(PluginLoading, ADescriptionThatDoesNotMergeLeavesOnlyThatPluginOut) {
    const auto description = [](const CTestInstance& instance) {
        return CTestClient(instance).Ask(R"({"_vars_xml":null})");
    };
    // Gives the description to compare with: the host and the good plug-in, without any trace of
    // the bad one.
    const CTestInstance alone("", WithPlugins(plugin.As("good")));
    const CTestPlugin bad;
    // Its first define would be merged before the second is refused.
    bad->GetVarsXml = [] {
        return "<Process><defines><define id='BAD_ONLY' value='1'/><define id='NB_EQ' value='5'/></defines></Process>";
    };
    SPY_ON(bad, ExitProcess);

    const CTestInstance instance("", WithPlugins(bad.As("bad") + plugin.As("good")));
    EXPECT_TRUE(log.Has(Severity::Error, "Inserting plugin bad: Duplicate define 'NB_EQ' with different value"));
    // The bad process had already been created when its description was refused, so it has to be
    // ended.
    EXPECT_THAT(calls.Take(), ElementsAre("ExitProcess"));
    EXPECT_EQ(ModulesOf(instance), R"(["","good"])");
    // Equal texts show that BAD_ONLY was not left behind by the half-finished merge.
    EXPECT_EQ(description(instance), description(alone));
}

TEST_F(PluginLoading, APluginGetsEveryParameterWithAValueButTheList) {
    plugin->SetParameter = [](void*, const char* key, const char* value) { calls.Add(Concat(key, "=", value)); };
    const CTestInstance instance("", MakeParameters({{"TARVEX_PLUGINS", plugin.Path()}, {"A", "1"}, {"B", ""}}));

    EXPECT_THAT(calls.Take(),
                ElementsAre("A=1", "SSL_CERTIFICATE_PATH=certificate.pem", "SSL_PRIVATE_PATH=privatekey.pem"));
}

TEST_F(PluginLoading, ANameThatLeavesTheStorageGetsNoDirectory) {
    RecordStoragePath(plugin);
    const fs::path inner = storage.Path() / "inner";
    fs::create_directory(inner);

    // Seen from inner, the first two names both lead to "x" in the storage above it, one relative
    // and one absolute, and ".." is that storage itself. The plug-in is still loaded but receives
    // an empty path.
    for (const std::string& name : {std::string("../x"), (storage.Path() / "x").string(), std::string("..")}) {
        const CTestInstance instance(inner, WithPlugins(plugin.As(name)));
        EXPECT_THAT(calls.Take(), ElementsAre(""));
        EXPECT_TRUE(log.Has(Severity::Error, "' for plugin " + name));
        EXPECT_FALSE(storage.Has("x"));
    }
    // A plug-in without a name gets its directory under the number it is given, plug1.
    const CTestInstance instance(inner, WithPlugins(plugin.As("g") + plugin.As("")));
    EXPECT_THAT(calls.Take(), ElementsAre(inner / "g", inner / "plug1"));
    EXPECT_TRUE(fs::is_directory(inner / "g"));
}

TEST_F(PluginLoading, TheHostsStorageIsHandedOnFromVersionTwo) {
    const CTestPlugin old;
    old->version = 1;
    RecordStoragePath(plugin);
    // Calls three of the functions to show that they arrive in their right places together with
    // user: reserved records the name, read gives null and rename gives 7.
    plugin->SetPresetManager = [](void*, const char* name, auto read, auto reserved, auto, auto, auto, auto, auto,
                                  auto rename, uint32_t readOnly, void* user) {
        reserved(name, user);
        EXPECT_EQ(read("file", user), nullptr);
        EXPECT_EQ(rename("from", "to", user), 7);
        EXPECT_EQ(readOnly, 1u);
    };
    const auto parameters = WithPlugins(old.As("old") + plugin.As("new"));
    vantik_SetPresetManager(
        parameters.get(), [](auto...) -> const char* { return nullptr; },
        [](const char* text, void* user) { static_cast<CCalls*>(user)->Add(text); }, nullptr, nullptr, nullptr, nullptr,
        nullptr, [](auto...) { return 7; }, 1, &calls);

    EXPECT_EQ(ModulesOf(CTestInstance(storage.Path(), parameters)), R"(["","old","new"])");
    // The name comes from SetPresetManager, which runs before InitProcess3. The empty text is the
    // storage path: with the host's storage in use, no directory is offered.
    EXPECT_THAT(calls.Take(), ElementsAre("new", ""));
    EXPECT_TRUE(log.Has(Severity::Error, "Can not set plugin's Preset Manager : unsupported version"));
    // Not even the plug-in of version 1, which was refused the host's storage, has left a
    // directory.
    EXPECT_TRUE(fs::is_empty(storage.Path()));
}

TEST_F(PluginLoading, APluginWritesToTheHostsLogExceptForDebugging) {
    // Set to the debug level, so that the missing "chatter" below cannot be explained by the
    // host's own filter.
    vantik_SetLogSeverity(VANTIK_LOG_DEBUG);
    plugin->SetLogSeverity = [](uint32_t severity) { calls.Add(std::to_string(severity)); };
    plugin->SetLoggerCallback = [](vantik_PluginLogCallback write) {
        write(VANTIK_LOG_VERB5, "detail");
        // A null text has to be logged as "(null)" rather than read.
        write(VANTIK_LOG_WARN, nullptr);
        write(VANTIK_LOG_DEBUG, "chatter");
    };
    const CTestInstance instance("", WithPlugins(plugin.Path()));

    EXPECT_THAT(calls.Take(), ElementsAre("10"));
    EXPECT_TRUE(log.Has(Severity::Verb5, "detail"));
    EXPECT_TRUE(log.Has(Severity::Warn, "(null)"));
    EXPECT_FALSE(log.Has(Severity::Debug, "chatter"));
}

}  // namespace
}  // namespace vantik
