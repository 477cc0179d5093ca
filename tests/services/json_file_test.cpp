/*
 * Loads and saves JSON through a provider that keeps its files in memory and can be told to fail.
 * The sleep between attempts is replaced by one that notes the delay and may change the files, so
 * retries are checked without waiting. A failed load must leave the document alone, and a failed
 * save the old file.
 */
#include "services/json_file.h"

#include <gmock/gmock.h>

#include <cmath>

#include "support/faulty_provider.h"
#include "support/json_helpers.h"
#include "support/log_capture.h"

namespace vantik {
namespace {

using Fault = CFaultyProvider::Fault;
using testing::ElementsAre;
using testing::Pair;

class JsonFileTest : public testing::Test {
protected:
    bool Load(const std::string& name, bool inContainer = false) {
        waits_.clear();
        const auto sleep = [this](std::chrono::milliseconds delay) {
            waits_.push_back(delay.count());
            whileWaiting_();
        };
        return LoadJSONFile(provider_, document_, name, {inContainer, sleep});
    }

    const CLogCapture log_;
    CFaultyProvider provider_;
    // A marker that is still there after a failed load.
    Json document_ = MakeJson("untouched");
    std::vector<long> waits_;  // ms
    std::function<void()> whileWaiting_ = [] {};
};

TEST_F(JsonFileTest, EachFailureHasItsTextAndItsRetries) {
    provider_.Files() = {{"blank", " \n"}, {"cut", R"({"a":1)"}, {"twice", "1 2"}, {"unreadable", "1"}};
    provider_.Fail(Fault::Read, "unreadable");
    // Each delay doubles the one before, 75 ms in all.
    const std::vector<long> persistent{5, 10, 20, 40};
    // A missing file is waited for in a container only. A blank or cut file may still be in the
    // middle of a write, so it gets all retries. "twice" is complete but wrong, and waiting would
    // not help. The text of "cut" has 6 characters, so an error at offset 6 lies at its end, hence
    // the hint at truncation.
    const struct {
        std::string name;
        bool inContainer;
        std::vector<long> waits;
        std::string text;
    } cases[] = {
        {"missing", false, {}, "No such file or directory"},
        {"missing", true, persistent, "No such file or directory"},
        {"unreadable", false, {5}, "Input/output error"},
        {"blank", false, persistent, "File is empty"},
        {"cut", false, persistent,
         "JSON Parsing error 6:Missing a comma or '}' after an object member. @offset=6 [truncated?]"},
        {"twice", true, {}, "JSON Parsing error 2:The document root must not be followed by other values. @offset=2"},
    };
    for (const auto& [name, inContainer, waits, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Load(name, inContainer));
        EXPECT_EQ(waits_, waits);
        EXPECT_EQ(provider_.GetLastErrorText(), text);
        EXPECT_EQ(provider_.WasFileMissing(), name == "missing");
        EXPECT_EQ(StringOf(document_), "untouched");
    }
}

TEST_F(JsonFileTest, AFileThatIsBeingWrittenLoadsOnceItIsComplete) {
    provider_.Files()["file"] = "";
    // The attempts see an empty file, then "[1,", then "[1,2]". The success has to clear the error
    // that the first two left.
    whileWaiting_ = [&] { provider_.Files()["file"] += waits_.size() == 1 ? "[1," : "2]"; };
    ASSERT_TRUE(Load("file"));
    EXPECT_EQ(PrintJson(document_), "[1,2]");
    EXPECT_EQ(provider_.GetLastError(), 0);
    EXPECT_TRUE(log_.Has(Severity::Warn, "Loading file: failed to read file (File is empty), retrying in 5 ms"));
}

TEST_F(JsonFileTest, AProviderThatNamesNoCauseStillTellsMissingFromUnreadable) {
    struct CSilentProvider : CFaultyProvider {
        // Gives no content and sets no error, so whether the file is missing has to be found out
        // in another way.
        std::optional<std::string> Read(const std::string&) override { return std::nullopt; }
    } silent;
    silent.Files()["there"] = "1";
    for (const std::string name : {"there", "missing"}) {
        EXPECT_FALSE(ReadJSONFile(silent, document_, name));
        EXPECT_EQ(silent.WasFileMissing(), name == "missing");
    }
}

TEST_F(JsonFileTest, SavesIndentedTextAndNoTemporaryFile) {
    ASSERT_TRUE(SaveJSONFile(provider_, Parsed(R"({"a":[1]})"), "file"));
    // Comparing the whole map also shows that no file.tmp is left.
    EXPECT_THAT(provider_.Files(), ElementsAre(Pair("file", "{\n    \"a\": [\n        1\n    ]\n}")));
}

TEST_F(JsonFileTest, AFailedSaveKeepsTheOldFile) {
    provider_.Files()["file"] = "old";
    const auto expectFailure = [&](const Json& value, const std::string& name, int code) {
        EXPECT_FALSE(SaveJSONFile(provider_, value, name));
        EXPECT_EQ(provider_.GetLastError(), code);
        EXPECT_EQ(provider_.Files()["file"], "old");
    };
    // Each step of a save fails once: opening the temporary file, writing it and renaming it over
    // the old one.
    for (const Fault fault : {Fault::Open, Fault::Write, Fault::Rename}) {
        provider_.Fail(fault);
        expectFailure(JsonObject(), "file", EIO);
        provider_.Heal();
    }
    EXPECT_TRUE(log_.Has(Severity::Error, "Failed to save  file.tmp:Input/output error"));
    // JSON has no form for NaN, so this fails before there is any text to write.
    expectFailure(JsonArray(std::nan("")), "file", EINVAL);
    // Removes what the failures above may have left, so that the check below speaks for the
    // oversized save alone.
    provider_.Files().erase("file.tmp");
    // The two quotes take the text over the bound.
    expectFailure(MakeJson(std::string(kMaxStoredFileBytes, 'x')), "file", EFBIG);  // which no start would read
    EXPECT_FALSE(provider_.Files().contains("file.tmp"));
    expectFailure(JsonObject(), "", EINVAL);
    provider_.SetReadOnly(true);
    expectFailure(JsonObject(), "file", EROFS);
}

}  // namespace
}  // namespace vantik
