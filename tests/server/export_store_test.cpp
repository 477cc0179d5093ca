/*
 * Exercises two ways in which the export store gives up bundles: by the number of sessions and by
 * the bytes held. Each bundle is added through a shelf that belongs to one session, and Add
 * returns the key that Find takes, so the tests collect keys and then ask which ones still lead to
 * a bundle.
 */
#include "server/export_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantik::server {
namespace {

TEST(ExportStore, ForgetsTheSessionsThatExportedLeastRecentlyButNoneWithAnOpenSocket) {
    CExportStore store;
    const Json bundle = JsonObject("presets", JsonObject());
    // The shelf is a temporary that is gone once Add has returned, so these sessions hold a bundle
    // but no open shelf.
    const auto exportOnce = [&](std::string session) { return CExportStore::CShelf(store, session).Add(bundle); };

    // Lives until the test ends and keeps its session open, although the bundle below is added
    // through a second, short-lived shelf.
    const CExportStore::CShelf open(store, "open");
    const std::string kept = CExportStore::CShelf(store, "open").Add(bundle);
    const std::string oldest = exportOnce("idle 0");
    const std::string next = exportOnce("idle 1");
    // The open session and idle 0 to kMaxSessions - 2 make exactly kMaxSessions, so nothing is
    // forgotten yet.
    for (size_t session = 2; session + 1 < CExportStore::kMaxSessions; ++session) {
        exportOnce("idle " + std::to_string(session));
    }
    EXPECT_TRUE(store.Find(oldest));

    // However often it exports, one session takes one place: idle 0 goes, idle 1 stays.
    for (size_t i = 0; i < CExportStore::kCapacity + 1; ++i) exportOnce("one more");
    EXPECT_FALSE(store.Find(oldest));
    EXPECT_TRUE(store.Find(next));

    for (size_t session = 0; session < CExportStore::kMaxSessions; ++session) {
        exportOnce("later " + std::to_string(session));
    }
    EXPECT_FALSE(store.Find(next));
    EXPECT_TRUE(store.Find(kept));
}

TEST(ExportStore, BeyondItsBudgetTheShelfWithTheMostBytesLosesItsOldestFirst) {
    const auto bundleOf = [](size_t size) { return JsonObject("p", std::string(size, 'x')); };
    const size_t size = PrintJson(bundleOf(100)).size();
    CExportStore store(10 * size);
    CExportStore::CShelf small(store, "small"), large(store, "large");

    const std::string smallOne = small.Add(bundleOf(100));
    std::vector<std::string> keys;
    // With smallOne these make ten bundles of 108 bytes, which fill the budget of 1080 exactly.
    for (int i = 0; i < 9; ++i) keys.push_back(large.Add(bundleOf(100)));
    EXPECT_TRUE(store.Find(keys.front()));

    // The eleventh makes 1188 bytes. The large shelf holds the most, so its first bundle goes,
    // although smallOne is older.
    keys.push_back(large.Add(bundleOf(100)));
    EXPECT_FALSE(store.Find(keys.front()));
    EXPECT_TRUE(store.Find(keys[1]));
    EXPECT_TRUE(store.Find(smallOne));

    // The newest stays, however large it is, and pushes out all else.
    const std::string huge = small.Add(bundleOf(20 * size));
    EXPECT_TRUE(store.Find(huge));
    EXPECT_FALSE(store.Find(smallOne));
    EXPECT_FALSE(store.Find(keys.back()));

    // What was pushed out is no longer counted.
    const std::string next = large.Add(bundleOf(100));
    EXPECT_FALSE(store.Find(huge));
    EXPECT_TRUE(store.Find(next));
    // If the bytes of huge still counted, this Add would push out next.
    const std::string afterNext = large.Add(bundleOf(100));
    EXPECT_TRUE(store.Find(next) && store.Find(afterNext));
}

}  // namespace
}  // namespace vantik::server
