#include "server/export_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantik::server {
namespace {

TEST(ExportStore, ForgetsTheSessionsThatExportedLeastRecentlyButNoneWithAnOpenSocket) {
    CExportStore store;
    const Json bundle = JsonObject("presets", JsonObject());
    const auto exportOnce = [&](std::string session) { return CExportStore::CShelf(store, session).Add(bundle); };

    const CExportStore::CShelf open(store, "open");
    const std::string kept = CExportStore::CShelf(store, "open").Add(bundle);
    const std::string oldest = exportOnce("idle 0");
    const std::string next = exportOnce("idle 1");
    for (size_t session = 2; session + 1 < CExportStore::kMaxSessions; ++session) {
        exportOnce("idle " + std::to_string(session));
    }
    EXPECT_TRUE(store.Find(oldest));

    for (size_t i = 0; i < CExportStore::kCapacity + 1; ++i) exportOnce("one more");
    EXPECT_FALSE(store.Find(oldest));
    EXPECT_TRUE(store.Find(next));

    for (size_t session = 0; session < CExportStore::kMaxSessions; ++session) {
        exportOnce("later " + std::to_string(session));
    }
    EXPECT_FALSE(store.Find(next));
    EXPECT_TRUE(store.Find(kept));
}

}  // namespace
}  // namespace vantik::server
