#include "control/process_statistics.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace vantik {
namespace {

/// What is logged over 25 s of chunks at that rate, looked at once a second, and at the end. The chunks themselves,
/// counted on the audio thread, log nothing.
std::string LogOfRun(double framesPerSecond, bool fileMode) {
    const CLogCapture log;
    CProcessStatistics statistics(64, fileMode);
    CProcessStatistics::Clock::time_point now;
    const int chunksPerSecond = static_cast<int>(framesPerSecond / 64);
    for (int chunk = 0; chunk < 25 * framesPerSecond / 64; ++chunk) {
        const std::size_t lines = log.Lines().size();
        statistics.CountChunk(now);
        EXPECT_EQ(log.Lines().size(), lines);
        if (chunk % chunksPerSecond == 0) statistics.LogWrongRate();
        now += std::chrono::nanoseconds(static_cast<int64_t>(64e9 / framesPerSecond));
    }
    statistics.LogWrongRate();
    statistics.PrintStatistics(now);
    return log.Text();
}

TEST(ProcessStatistics, WarnsOfAWrongLiveRateAndReportsAFilesSpeed) {
    EXPECT_EQ(LogOfRun(48000, false), "");
    EXPECT_EQ(LogOfRun(47600, false), "");
    EXPECT_EQ(LogOfRun(32000, false),
              " Audio rate is 32006.4 sample/sec instead of 48000\n Audio rate is 32000 sample/sec instead of 48000\n");
    EXPECT_EQ(LogOfRun(120000, true), " Processing speed was 2.5 x realtime\n");
}

}  // namespace
}  // namespace vantik
