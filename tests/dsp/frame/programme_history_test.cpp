#include "dsp/frame/programme_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace vantik::dsp {
namespace {

// Over more than the ring holds, in chunks at levels from -80 dBFS to +6 and in silence, each with its own verdicts:
// the last seconds read back within a small part of each chunk's peak, silence as silence, and each chunk with the
// verdicts it was written with, also where the read starts at the oldest frame once one more chunk is written. That
// chunk, read before it is judged, carries the voice verdict of the chunk before, not what its stretches held a ring
// ago. Run at chunks of 128, 96 and 480 frames, so that the chunks and the ring's wrap fall on other stretches.
class ProgrammeHistoryChunks : public testing::TestWithParam<std::size_t> {};

TEST_P(ProgrammeHistoryChunks, GiveBackTheLastSecondsNearlyAsWrittenWithEachChunksVerdicts) {
    const std::size_t chunkFrames = GetParam();
    const std::int64_t chunks =
        (CProgrammeHistory::kFrames + kChainRateHz / 2) / static_cast<std::int64_t>(chunkFrames);
    const auto history = std::make_unique<CProgrammeHistory>();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    const auto level = [](std::int64_t chunk) {
        return chunk % 9 == 4 ? 0.0f : std::pow(10.0f, (chunk % 9 - 8.0f) * 0.5f + 0.3f);
    };
    const auto standby = [](std::int64_t chunk) { return chunk % 3 == 0; };
    // A voice in the first half second, which the ring lets go, and none in the last chunk judged.
    const auto voice = [&](std::int64_t chunk) {
        return chunk * static_cast<std::int64_t>(chunkFrames) < kChainRateHz / 2 ||
               (chunk % 5 < 2 && chunk < chunks - 1);
    };
    std::vector<StereoFrame> written(static_cast<std::size_t>(chunks) * chunkFrames);
    for (std::int64_t chunk = 0; chunk < chunks; ++chunk) {
        const auto block = std::span(written).subspan(static_cast<std::size_t>(chunk) * chunkFrames, chunkFrames);
        for (StereoFrame& frame : block) frame = StereoFrame{noise(random), noise(random) / 8} * level(chunk);
        history->Write(block, standby(chunk));
        history->Judge(voice(chunk));
    }
    const std::int64_t oldest = history->Oldest();
    ASSERT_EQ(oldest % static_cast<std::int64_t>(chunkFrames), 0);
    std::vector<StereoFrame> last(chunkFrames);
    history->Write(std::span(last), true);  // the oldest frame is still held after one more chunk
    {
        std::vector<StereoFrame> read(chunkFrames);
        const auto verdicts =
            history->Read(history->Written() - static_cast<std::int64_t>(chunkFrames), std::span(read));
        EXPECT_TRUE(verdicts.standby);
        EXPECT_FALSE(verdicts.voice) << "the newest chunk, not yet judged";
    }

    double worst = 0;
    for (std::int64_t from = oldest; from < oldest + CProgrammeHistory::kFrames;
         from += static_cast<std::int64_t>(chunkFrames)) {
        const std::int64_t chunk = from / static_cast<std::int64_t>(chunkFrames);
        std::vector<StereoFrame> read(chunkFrames);
        const auto verdicts = history->Read(from, std::span(read));
        EXPECT_EQ(verdicts.standby, standby(chunk)) << chunk;
        EXPECT_EQ(verdicts.voice, voice(chunk)) << chunk;
        float peak = 0;
        for (std::size_t at = 0; at < chunkFrames; ++at)
            peak = std::max(peak, written[static_cast<std::size_t>(from) + at].abs().maxCoeff());
        for (std::size_t at = 0; at < chunkFrames; ++at) {
            const StereoFrame error = read[at] - written[static_cast<std::size_t>(from) + at];
            if (peak == 0) {
                ASSERT_TRUE((read[at] == 0).all()) << chunk;
            } else {
                worst = std::max(worst, static_cast<double>(error.abs().maxCoeff() / peak));
            }
        }
    }
    EXPECT_LT(worst, 1.0 / 4000) << "at most half a step of 2047 to the peak";
}

INSTANTIATE_TEST_SUITE_P(ProgrammeHistory, ProgrammeHistoryChunks, testing::Values(128, 96, 480));

}  // namespace
}  // namespace vantik::dsp
