/*
 * Changes files in a temporary directory and checks what a directory watcher reports about them.
 * The loop runs on the test's own thread and only while a test waits, so changes made between two
 * waits meet the watcher together. The callback appends to one shared list, which Expect compares
 * in order and then empties for the next step.
 */
#include <fstream>

#include "loop_fixture.h"
#include "support/log_capture.h"
#include "support/temp_directory.h"

namespace vantik {
namespace {

namespace fs = std::filesystem;
using enum WatchEventKind;
using Reports = std::vector<std::pair<WatchEventKind, std::string>>;

class DirectoryWatcherTest : public LoopTest {
protected:
    void Watch(const fs::path& path, bool recursive) {
        const auto record = [this](WatchEventKind kind, const std::string& name) { reports_.emplace_back(kind, name); };
        watcher_ = service_.WatchDirectory(path, recursive, record, 2ms);
    }

    /// Reports come in batches, so one too many would arrive with the expected ones.
    void Expect(const Reports& expected, int line = __builtin_LINE()) {
        // As a default argument, the builtin yields the caller's line, so a failure points to the
        // Expect call.
        SCOPED_TRACE("line " + std::to_string(line));
        RunUntil([&] { return reports_.size() >= expected.size(); });
        EXPECT_EQ(std::exchange(reports_, {}), expected);
    }

    const CTempDirectory directory_;
    const fs::path& root_ = directory_.Path();
    std::unique_ptr<CDirectoryWatcher> watcher_;
    Reports reports_;
};

TEST_F(DirectoryWatcherTest, FollowsTheLifeOfFiles) {
    directory_.Write("old", "1");
    Watch(root_, true);

    // The loop has not run yet, so both writes to "a" merge into one Created. "old" was there
    // before the watch began and counts as Modified, and .DS_Store is left out.
    directory_.Write(".DS_Store", "");
    directory_.Write("a", "1");
    directory_.Write("a", "2");
    directory_.Write("old", "2");
    Expect({{Created, "a"}, {Modified, "old"}});

    fs::rename(root_ / "a", root_ / "b");
    fs::create_symlink("old", root_ / "link");
    Expect({{Removed, "a"}, {Created, "b"}, {Created, "link"}});

    // A save through a temporary name must look like one change of "b", with no report for
    // "b.tmp".
    directory_.Write("b.tmp", "3");
    fs::rename(root_ / "b.tmp", root_ / "b");
    Expect({{Modified, "b"}});

    fs::remove(root_ / "b");
    Expect({{Removed, "b"}});
}

TEST_F(DirectoryWatcherTest, WaitsUntilAFileIsCompletelyWritten) {
    Watch(root_, false);
    std::ofstream slow(root_ / "slow");
    // The flushed bytes are in the file, but it stays open, so "quick" is reported first although
    // it was written later.
    slow << "half" << std::flush;
    directory_.Write("quick", "");
    Expect({{Created, "quick"}});

    slow.close();
    Expect({{Created, "slow"}});
}

TEST_F(DirectoryWatcherTest, FollowsSubDirectoriesAsTheyComeMoveAndGo) {
    Watch(root_, true);
    // The inner directory and the file exist before the loop can react to "sub", so the watcher
    // has to find them itself.
    fs::create_directories(root_ / "sub/deep");
    directory_.Write("sub/deep/file", "1");
    Expect({{Created, "sub"}, {Created, "sub/deep"}, {Created, "sub/deep/file"}});

    fs::rename(root_ / "sub", root_ / "moved");
    Expect({{Removed, "sub"}, {Created, "moved"}});
    directory_.Write("moved/deep/file", "2");
    Expect({{Modified, "moved/deep/file"}});

    const CTempDirectory elsewhere;
    fs::rename(root_ / "moved", elsewhere.Path() / "moved");
    Expect({{Removed, "moved"}});

    // A directory that has left the tree must fall silent, even when a new one takes over its
    // name.
    elsewhere.Write("moved/deep/outside", "");
    fs::create_directories(root_ / "moved/deep");
    directory_.Write("moved/deep/file", "3");
    Expect({{Created, "moved"}, {Created, "moved/deep"}, {Created, "moved/deep/file"}});
}

TEST_F(DirectoryWatcherTest, NarrowWatchesIgnoreTheRest) {
    fs::create_directory(root_ / "sub");
    Watch(root_, false);
    directory_.Write("sub/file", "");
    directory_.Write("top", "");
    Expect({{Created, "top"}});

    Watch(root_ / "single", true);
    directory_.Write("top", "");
    directory_.Write("single", "");
    Expect({{Created, "single"}});
}

TEST_F(DirectoryWatcherTest, FindsWhatChangedWhileEventsWereLost) {
    int queueLength = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queueLength;
    directory_.Write("gone", "");
    Watch(root_, true);
    // Writes one file more than the queue has room for. The names alternate because inotify merges
    // an event with an identical one just before it. The queue is then full, so the changes to
    // "gone" and "late" have to be found without events of their own.
    for (int i = 0; i <= queueLength; ++i) directory_.Write(i % 2 ? "odd" : "even", "");
    fs::remove(root_ / "gone");
    directory_.Write("late", "");

    RunUntil([&] {
        return std::ranges::count(reports_, Reports::value_type(Removed, "gone")) == 1 &&
               std::ranges::count(reports_, Reports::value_type(Created, "late")) == 1;
    });
}

TEST_F(DirectoryWatcherTest, TheCallbackMayDestroyTheWatcher) {
    watcher_ = service_.WatchDirectory(
        root_, true, [this](auto, auto&) { watcher_.reset(); }, 2ms);
    // Two files are waiting, so the watcher is destroyed while a second report may still be due.
    directory_.Write("a", "");
    directory_.Write("b", "");
    RunUntil([&] { return !watcher_; });
}

TEST_F(DirectoryWatcherTest, SaysWhenItCannotStart) {
    // The report comes during the call, before the loop runs, and names the missing directory
    // instead of the file.
    Watch(root_ / "missing/file", false);
    EXPECT_EQ(reports_, (Reports{{Failed, root_ / "missing"}}));

    const CLogCapture log;
    // A link to itself cannot be resolved, so there is no watcher at all, just a warning in the
    // log.
    fs::create_symlink("loop", root_ / "loop");
    Watch(root_ / "loop", true);
    EXPECT_EQ(watcher_, nullptr);
    EXPECT_TRUE(log.Has(Severity::Warn, "Can not check for file changes in " + (root_ / "loop").string() + ":"));
}

}  // namespace
}  // namespace vantik
