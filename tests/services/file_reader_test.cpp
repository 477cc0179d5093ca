/*
 * Reads files through the service and checks the one result that the callback delivers: success,
 * content and error text. The result comes from the loop for a file that can be read, but during
 * the call itself for one that is refused.
 */
#include <sys/stat.h>

#include <fstream>

#include "loop_fixture.h"
#include "support/temp_directory.h"

namespace vantik {
namespace {

class FileReaderTest : public LoopTest {
protected:
    using Result = std::tuple<bool, std::string, std::string>;

    /// The reader itself is gone before the read ends.
    void Read(std::string_view name) {
        result_.reset();
        service_.NewFileReader()->Read(directory_.Path() / name, [this](bool success, auto data, auto error) {
            // Read clears the result first, so a value here would mean a second call for the same
            // read.
            EXPECT_FALSE(result_);
            result_.emplace(success, data, error);
        });
    }

    const CTempDirectory directory_;
    std::optional<Result> result_;
};

TEST_F(FileReaderTest, ReadsRegularFilesOnTheLoop) {
    // An empty file must still give a result, and the zero bytes must not cut the content short.
    for (const std::string& content : {std::string(), std::string(100'000, '\0')}) {
        directory_.Write("file", content);
        Read("file");
        EXPECT_FALSE(result_);
        RunUntil([&] { return result_.has_value(); });
        EXPECT_EQ(result_, Result(true, content, ""));
    }
}

TEST_F(FileReaderTest, ReadsAFifoUntilItsWriterCloses) {
    ASSERT_EQ(mkfifo((directory_.Path() / "fifo").c_str(), 0600), 0);
    Read("fifo");
    // A FIFO without a writer looks like one at its end, which the reader must not take for an
    // empty file. Read has to come first, as opening the writer blocks until there is a reader.
    RunFor(3ms);
    std::ofstream writer(directory_.Path() / "fifo");
    for (const char* piece : {"abc", "def"}) {
        writer << piece << std::flush;
        RunFor(3ms);
    }
    EXPECT_FALSE(result_);

    writer.close();
    RunUntil([&] { return result_.has_value(); });
    EXPECT_EQ(result_, Result(true, "abcdef", ""));
}

TEST_F(FileReaderTest, RefusesAtOnceWhatItCannotRead) {
    Read("missing");
    EXPECT_EQ(result_, Result(false, "", "No such file or directory"));
    Read(".");
    EXPECT_EQ(result_, Result(false, "", "Unsupported file type"));
}

}  // namespace
}  // namespace vantik
