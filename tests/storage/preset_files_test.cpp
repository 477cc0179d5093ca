/*
 * Tries the preset manager on odd names and on damaged, orphaned or changing preset files. The
 * tests put text under a file name, call Load, Save or Rename or announce the file with
 * OnFileChanged, and then compare the list, the log and the files. They run on the fixture's
 * storage in memory, then on one that also reports a stamp, and at the end on a real directory. In
 * the last two groups the order of writes, notices and loads matters, because they check when a
 * file is read again.
 */
#include <chrono>

#include "services/file_preset_provider.h"
#include "storage/storage_fixture.h"
#include "support/temp_directory.h"

namespace vantik {
namespace {

using namespace std::string_literals;
using PresetFiles = StorageTest;

TEST_F(PresetFiles, ANameCannotLeadToAnotherFile) {
    StartWithTwoPresets();
    Files()["auth.json"] = R"({"presetinfo": {"name": "users", "factory_name": "Vexmor - Natural"}})";
    const auto before = Files();

    // The s suffix keeps the zero byte: "B\0"s has length 2. Without it the conversion to
    // std::string would stop at the zero, and Load would get the name of the existing preset B.
    for (const std::string& name : {"auth.json\0"s, "B\0"s, "B.pst\0"s}) {
        EXPECT_FALSE(Presets().Save(name));
        EXPECT_FALSE(Presets().Load(name));
        EXPECT_FALSE(Presets().Rename("A", name));
    }
    // Comparing all files shows that no refused call created a file, renamed A or touched
    // auth.json.
    EXPECT_EQ(Files(), before);

    ASSERT_TRUE(Presets().Save("../AC/DC: a\\b"));
    // The file name has look-alike characters for the slash, colon and backslash, so it names no
    // directory, while the name inside the file stays as given. The backslash is doubled only
    // because JSON text escapes it.
    EXPECT_EQ(Stored("..∕AC∕DC∶ a∖b.pst", "presetinfo.name"), R"("../AC/DC: a\\b")");
}

TEST_F(PresetFiles, ABadFileSaysWhatIsWrongAndChangesNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {"1 2", "Loading preset X: failed to read file (JSON Parsing error 2:"},
        {"[]", "Loading preset X: no presetinfo"},
        {R"({"presetinfo": {"name": 3}})",
         "Loading preset X: bad presetinfo: JSON is not a String but Number (3) in name"},
        {R"({"presetinfo": null})", "Loading preset X: failed to load factory invalid"},
        {R"({"presetinfo": {"factory_name": "TZ II - NW16 - Deep"}, "preset": {"agc": 1}})",
         " JSON is not an object but Number (1) in agc"},
    };
    StartWithTwoPresets();
    EditDrive(3);
    // Taken after the edit, so that a failed load which dropped the unsaved drive of 3 would show.
    const std::string before = Snapshot();
    for (const auto& [content, message] : cases) {
        Files()["X.pst"] = content;
        const JsonResult result = Presets().Load("X");
        EXPECT_FALSE(result);
        EXPECT_THAT(result.FormatMessage(), testing::StartsWith(message));
        EXPECT_TRUE(log.Has(Severity::Error, "Error loading preset X:"s + message));
        // The last case matters most here: its factory preset exists and only a value is wrong, so
        // a load that applied the preset before checking its values would change the snapshot.
        EXPECT_EQ(Snapshot(), before) << content;
    }
}

TEST_F(PresetFiles, ValuesAndUndoHistoryAreOptional) {
    StartWithTwoPresets();
    // There is no "preset" member and "undoredo" has the wrong type, yet the load must succeed and
    // give the plain values of the factory preset.
    Files()["X.pst"] = R"({"presetinfo": {"name": "X", "factory_name": "TZ II - NW16 - Natural"}, "undoredo": 7})";
    ASSERT_TRUE(Presets().Load("X"));
    EXPECT_TRUE(Model().preset == FindFactoryPreset(kTazolic)->preset);
}

TEST_F(PresetFiles, TheScanListsGoodFilesAndSetsAsideOnlyThoseWithoutAFactory) {
    PutPreset("", 0);
    PutPreset("Good", 1);
    PutPreset("Orphan", 1, "Gone");
    // Four files now hold a preset named Good, but the list below expects two of them. Equal names
    // are thus not merged, and not each of these file names counts as a preset.
    Files()["Copy.pst"] = Files()["Upper.PST"] = Files()["sub/Deep.pst"] = Files()["Good.pst"];
    Files()["Broken.pst"] = "1 2";
    Files()["Nameless.pst"] = "{}";
    Files()["Odd.pst"] = R"({"presetinfo": 1})";

    // On a read-only storage the orphan can be reported but not renamed, so it must still be there
    // after the start.
    storage->SetReadOnly(true);
    Start();
    EXPECT_EQ(Listed(), (Names{"", "Good", "Good"}));
    EXPECT_TRUE(Files().contains("Orphan.pst"));
    for (const char* text : {"Broken: failed to read file (", "Nameless: no name", "Odd: bad format: JSON is not",
                             "Orphan: factory does not exists anymore, remove"}) {
        EXPECT_TRUE(log.Has(Severity::Error, "Loading preset "s + text)) << text;
    }

    storage->SetReadOnly(false);
    auto expected = Files();
    // Extracting the entry and storing its content under the new key makes this the only expected
    // difference: the broken, nameless and odd files keep their names. The notice below sets off
    // the scan that renames the orphan.
    expected["Orphan.old"] = expected.extract("Orphan.pst").mapped();
    Presets().OnFileChanged("Orphan.pst", /*deleted=*/false);
    EXPECT_EQ(Files(), expected);
}

/// A storage that tells a file's content by its size, as a directory tells it by size and time.
struct StampedProvider : CFaultyProvider {
    // Two contents of equal length get the same stamp, so a test that wants a change to be noticed
    // must change the length. A missing file has no stamp.
    std::optional<FileStamp> Stamp(const std::string& name) override {
        const auto found = files_.find(name);
        if (found == files_.end()) return std::nullopt;
        return FileStamp{.size = found->second.size()};
    }
};

struct StampedStorage : StorageTest {
    StampedStorage() { storage = std::make_shared<StampedProvider>(); }
};

TEST_F(StampedStorage, AFileThatCouldNotBeReadIsTriedAgainAsSoonAsItIsAskedFor) {
    PutPreset("A", 1);
    PutPreset("X", 2);
    storage->Fail(Fault::Read, "X");  // as a right taken away or a failing device, which leave size and time alone
    Start();
    EXPECT_EQ(Listed(), Names{"A"});
    EXPECT_EQ(Presets().Load("X").FormatMessage(), "Loading preset X: failed to read file (Input/output error)");

    storage->Heal();
    // X.pst has the same size as when reading failed, so this load succeeds only if a read error
    // is not remembered for that stamp.
    EXPECT_TRUE(Presets().Load("X"));
    // After the notice for A the list must hold X as well, though X.pst itself was never
    // announced.
    Presets().OnFileChanged("A.pst", /*deleted=*/false);
    EXPECT_EQ(Listed(), (Names{"A", "X"}));
}

TEST_F(StampedStorage, AFileFoundDamagedIsNamedAsTheCallerNamesIt) {
    PutPreset("A", 1);
    Files()[PresetFileName("a/b")] = R"({"presetinfo": {)";
    Start();
    // The scan knows only the file name, so its message shows the look-alike slash. The loads
    // below are asked for "a/b" and must answer with that spelling, whether the error is
    // remembered or found by a fresh read.
    EXPECT_TRUE(log.Has(Severity::Error, "Loading preset a∕b: failed to read file (JSON Parsing error"));
    const std::string remembered = Presets().Load("a/b").FormatMessage();
    EXPECT_THAT(remembered, testing::StartsWith("Loading preset a/b: failed to read file (JSON Parsing error"));
    Presets().OnFileChanged(PresetFileName("a/b"), /*deleted=*/false);  // so that the next load reads the file
    EXPECT_EQ(Presets().Load("a/b").FormatMessage(), remembered);
}

/// A directory holding many preset files that end half way, as a full disk leaves them.
struct DamagedDirectory : StorageTest {
    static constexpr int kDamaged = 1000;
    static constexpr char kDamage[] = R"({"presetinfo": {)";

    DamagedDirectory() {
        for (int i = 0; i < kDamaged; ++i) directory.Write(Concat("D", std::to_string(i), ".pst"), kDamage);
    }

    // Starts on the directory instead of the fixture's storage, so Start() and Files() play no
    // part in these tests. Only the construction and LoadState are timed, not the writing of the
    // files.
    std::chrono::steady_clock::duration StartOnDirectory() {
        const auto started = std::chrono::steady_clock::now();
        instance = std::make_unique<Instance>(CParameters{}, disk);
        Presets().LoadState();
        return std::chrono::steady_clock::now() - started;
    }

    size_t Count(std::string_view text) const {
        return std::ranges::count_if(log.Lines(),
                                     [&](const auto& line) { return line.text.find(text) != line.text.npos; });
    }

    bool IsListed(std::string_view name) { return std::ranges::count(Listed(), name) > 0; }

    // Must be declared before the provider, whose initializer asks it for the path.
    const CTempDirectory directory;
    const std::shared_ptr<CFilePresetProvider> disk = std::make_shared<CFilePresetProvider>(directory.Path());
};

TEST_F(DamagedDirectory, ADamagedFileIsReadOnceAndAgainOnlyWhenItChanges) {
    using namespace std::chrono_literals;
    // For 1000 files this leaves 3 ms each. The fixture's sleep does nothing, so waits made
    // through it would not show in the time; the count of "retrying" lines looks for repeated
    // tries directly.
    EXPECT_LT(StartOnDirectory(), 3s);
    EXPECT_EQ(Count("Loading preset D"), kDamaged);
    EXPECT_EQ(Count("retrying"), 0);

    log.Clear();
    ASSERT_TRUE(Presets().Save("A"));
    Presets().OnFileChanged("A.pst", /*deleted=*/false);
    EXPECT_FALSE(log.Has(Severity::Verb5, "Preset 'A' has been"));  // its own write needs no rescan
    EXPECT_FALSE(Presets().Load("D7"));

    directory.Write("D8.pst", R"({"presetinfo": {"name": "D8", "factory_name": "Vexmor - Natural"}})");
    directory.Write("D9.pst", R"({"presetinfo": {"name": )");  // unannounced, but of another size
    Presets().OnFileChanged("D8.pst", /*deleted=*/false);
    EXPECT_TRUE(IsListed("A") && IsListed("D8"));
    // One line is for D7, which was asked for by name, and one for D9, whose size has changed. D8
    // is good now, and the scan must not report the other 997 files again.
    EXPECT_EQ(Count("Loading preset D"), 2);
    EXPECT_TRUE(log.Has(Severity::Error, "Error loading preset D7:Loading preset D7: failed to read file"));
    EXPECT_TRUE(log.Has(Severity::Error, "Loading preset D9: failed to read file"));
    EXPECT_EQ(Count("retrying"), 0);
}

}  // namespace
}  // namespace vantik
