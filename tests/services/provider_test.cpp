/*
 * Holds the file and the memory provider to one contract, then checks what concerns real
 * directories: which directory is chosen, which names are refused, and which files may be read.
 * The file provider works on a temporary directory that the tests also change directly, behind its
 * back. Some tests go through the JSON functions, to see that errors of the provider come out of
 * them with the right text and without useless retries.
 */
#include <gmock/gmock.h>

#include <sys/stat.h>

#include "services/file_preset_provider.h"
#include "services/json_file.h"
#include "services/memory_preset_provider.h"
#include "support/log_capture.h"
#include "support/temp_directory.h"

namespace vantik {
namespace {

namespace fs = std::filesystem;
using testing::UnorderedElementsAre;

// Close counts too, since an error of buffered output may show only there.
bool Write(CPresetProvider& provider, const std::string& name, std::string_view content) {
    const auto output = provider.OpenWrite(name);
    return output && *output << content && output->Close();
}

std::string Read(CPresetProvider& provider, const std::string& name) {
    return provider.Read(name).value_or("(none)");
}

class ProviderTest : public testing::Test {
protected:
    const CLogCapture log_;
    const CTempDirectory directory_;
    // Refers into directory_ and is used to build files_, so these three have to be declared in
    // this order.
    const fs::path& root_ = directory_.Path();
    CFilePresetProvider files_{root_};
    CMemoryPresetProvider memory_;
};

TEST_F(ProviderTest, BothKeepTheSameContract) {
    for (CPresetProvider* provider : std::initializer_list<CPresetProvider*>{&files_, &memory_}) {
        ASSERT_TRUE(Write(*provider, "a", "a longer first text"));
        // The shorter text has to replace the longer one completely, with no rest behind it.
        ASSERT_TRUE(Write(*provider, "a", "one"));
        ASSERT_TRUE(Write(*provider, "b", "two"));
        EXPECT_THAT(provider->List().value(), UnorderedElementsAre("a", "b"));

        EXPECT_TRUE(provider->Rename("a", "b"));
        // Renaming a file to its own name succeeds and must not lose it.
        EXPECT_TRUE(provider->Rename("b", "b"));
        EXPECT_FALSE(provider->Rename("a", "b"));
        EXPECT_EQ(Read(*provider, "b"), "one");

        EXPECT_TRUE(provider->Remove("b"));
        EXPECT_FALSE(provider->Exists("b"));
        EXPECT_EQ(Read(*provider, "b"), "(none)");
        EXPECT_TRUE(provider->WasFileMissing());
    }
    // The one difference: removing what is not there succeeds in a directory and fails in memory.
    EXPECT_TRUE(files_.Remove("b"));
    EXPECT_FALSE(memory_.Remove("b"));
}

TEST_F(ProviderTest, TheStateSubDirectoryIsUsedOnlyWhenItAloneHoldsAState) {
    fs::create_directory(root_ / "state");
    EXPECT_EQ(CFilePresetProvider(root_).GetPath(), root_);
    directory_.Write("state/state.json", "{}");
    // An empty "state" directory did not count before, but one with a state.json does while the
    // root has none. The empty last part adds a trailing slash, which must make no difference.
    EXPECT_EQ(CFilePresetProvider(root_ / "").GetPath(), root_ / "state");
    directory_.Write("state.json", "{}");
    EXPECT_EQ(CFilePresetProvider(root_).GetPath(), root_);
    // This provider was made before "state" existed and stays with the root. It lists the file but
    // not the directory.
    EXPECT_THAT(files_.List().value(), UnorderedElementsAre("state.json"));
}

TEST_F(ProviderTest, AMissingDirectoryIsReadOnlyUntilItAppears) {
    CFilePresetProvider late(root_ / "late");
    EXPECT_TRUE(log_.Has(Severity::Error, "late does not exists, can not start"));
    EXPECT_TRUE(late.IsReadOnly());
    EXPECT_EQ(late.GetPath(), "");

    fs::create_directory(root_ / "late");
    // The same object recovers once the directory is there, without being made anew.
    EXPECT_TRUE(late.IsOK());
    EXPECT_FALSE(late.IsReadOnly());
}

TEST_F(ProviderTest, ARelativePathDoesNotFollowTheWorkingDirectory) {
    const fs::path original = fs::current_path();
    fs::create_directory(root_ / "storage");
    fs::current_path(root_);
    CFilePresetProvider relative("storage");
    // The working directory belongs to the whole process, so it is put back before anything can
    // fail. The provider has to remember where "storage" was when it was made.
    fs::current_path(original);

    EXPECT_TRUE(Write(relative, "file", "here"));
    EXPECT_EQ(directory_.Read("storage/file"), "here");
}

TEST_F(ProviderTest, NoNameReachesAnotherFile) {
    fs::create_directory(root_ / "inner");
    directory_.Write("outside", "kept");
    directory_.Write("inner/file", "kept");
    CFilePresetProvider inner(root_ / "inner");
    // One name climbs out, one is absolute and would replace the directory when joined to it, and
    // one hides a zero byte, at which a system call would stop and reach "file".
    for (const std::string& name :
         {std::string("../outside"), (root_ / "outside").string(), std::string("file\0x", 6)}) {
        // The chain goes on only while each call refuses, so all five are tried.
        EXPECT_FALSE(inner.Exists(name) || inner.Read(name) || inner.OpenWrite(name) || inner.Remove(name) ||
                     inner.Rename("file", name));
        EXPECT_EQ(inner.GetLastError(), EINVAL);
    }
    EXPECT_EQ(directory_.Read("outside") + directory_.Read("inner/file"), "keptkept");
}

TEST_F(ProviderTest, ADirectoryStampsEachContentOfAFile) {
    EXPECT_FALSE(files_.Stamp("a"));
    ASSERT_TRUE(Write(files_, "a", "one"));
    const auto first = files_.Stamp("a");
    ASSERT_TRUE(first);
    EXPECT_EQ(files_.Stamp("a"), first);

    // A rewrite of the same size shows in the time alone.
    fs::last_write_time(root_ / "a", first->modified + std::chrono::seconds(1));
    EXPECT_NE(files_.Stamp("a"), first);
    ASSERT_TRUE(Write(files_, "a", "three"));
    // The five letters of "three".
    EXPECT_EQ(files_.Stamp("a")->size, 5);
    EXPECT_FALSE(files_.Stamp("../a"));
    EXPECT_FALSE(memory_.Stamp("a"));
}

TEST_F(ProviderTest, FailuresOfTheFileSystemAreReported) {
    fs::create_directories(root_ / "busy/inside");
    EXPECT_FALSE(files_.Remove("busy"));
    // A directory cannot be read, but it is there, so it must not count as missing.
    EXPECT_EQ(files_.Read("busy"), std::nullopt);
    EXPECT_FALSE(files_.WasFileMissing());

    directory_.Write("good", "kept");
    // The save writes to good.tmp first. Through this link each write fails for lack of space, so
    // the rename over "good" must not happen.
    fs::create_symlink("/dev/full", root_ / "good.tmp");
    EXPECT_FALSE(SaveJSONFile(files_, JsonObject(), "good"));
    EXPECT_EQ(files_.GetLastErrorText(), "No space left on device");
    EXPECT_EQ(directory_.Read("good"), "kept");
}

TEST_F(ProviderTest, OnlyRegularFilesOfAtMostTheBoundAreRead) {
    // Sparse, so that they cost no disk.
    directory_.Write("largest", "");
    // The bound itself is still allowed, and one byte more is refused below.
    fs::resize_file(root_ / "largest", kMaxStoredFileBytes);
    EXPECT_EQ(files_.Read("largest").value_or("").size(), kMaxStoredFileBytes);

    directory_.Write("larger", "");
    fs::resize_file(root_ / "larger", kMaxStoredFileBytes + 1);
    // This device never ends, and opening a FIFO without a writer would normally block, so both
    // have to be refused by their type and not by trying to read them.
    fs::create_symlink("/dev/zero", root_ / "device");
    ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
    fs::create_directory(root_ / "directory");
    const std::pair<std::string, std::string_view> refused[] = {
        {"larger", "File too large (over 16 MiB)"},
        {"device", "Not a regular file"},
        {"fifo", "Not a regular file"},
        {"directory", "Not a regular file"},
    };
    for (const auto& [name, text] : refused) {
        SCOPED_TRACE(name);
        std::vector<std::chrono::milliseconds> waits;
        Json document;
        // Uses the container setting, under which even a missing file is waited for, to show that
        // these are refused without a retry.
        EXPECT_FALSE(LoadJSONFile(files_, document, name, {true, [&](auto delay) { waits.push_back(delay); }}));
        EXPECT_EQ(files_.GetLastErrorText(), text);
        EXPECT_TRUE(waits.empty()) << "nothing to wait for";
        EXPECT_FALSE(files_.WasFileMissing());
    }
}

TEST_F(ProviderTest, OnlyTheOwnerCanReadTheAccounts) {
    directory_.Write("auth.json.tmp", "left over");
    // An existing file keeps its mode when it is written again, so a leftover open to everyone
    // would pass that on to the accounts unless the save narrows it.
    fs::permissions(root_ / "auth.json.tmp", fs::perms::all);
    ASSERT_TRUE(SaveJSONFile(files_, JsonObject(), "auth.json"));
    EXPECT_EQ(fs::status(root_ / "auth.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace vantik
