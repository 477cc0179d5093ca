#include "dsp/frame/programme_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace vantik::dsp {
namespace {

// Over more than the ring holds, in chunks at levels from -80 dBFS to +6 and in silence, each with its own verdicts:
// the last seconds read back within a small part of each chunk's peak, silence as silence, and each chunk with the
// verdicts it was written with, also where the read starts at the oldest frame once one more chunk is written.
TEST(ProgrammeHistory, GivesBackTheLastSecondsNearlyAsWrittenWithEachChunksVerdicts) {
    constexpr std::size_t kChunk = 128;
    constexpr std::int64_t kChunks = (CProgrammeHistory::kFrames + kChainRateHz / 2) / kChunk;
    const auto history = std::make_unique<CProgrammeHistory>();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    const auto level = [](std::int64_t chunk) {
        return chunk % 9 == 4 ? 0.0f : std::pow(10.0f, (chunk % 9 - 8.0f) * 0.5f + 0.3f);
    };
    const auto standby = [](std::int64_t chunk) { return chunk % 3 == 0; };
    const auto voice = [](std::int64_t chunk) { return chunk % 5 < 2; };
    std::vector<StereoFrame> written(static_cast<std::size_t>(kChunks) * kChunk);
    for (std::int64_t chunk = 0; chunk < kChunks; ++chunk) {
        const auto block = std::span(written).subspan(static_cast<std::size_t>(chunk) * kChunk, kChunk);
        for (StereoFrame& frame : block) frame = StereoFrame{noise(random), noise(random) / 8} * level(chunk);
        history->Write(block, standby(chunk));
        history->Judge(voice(chunk));
    }
    const std::int64_t oldest = history->Oldest();
    ASSERT_EQ(oldest % kChunk, 0);
    std::vector<StereoFrame> last(kChunk);
    history->Write(std::span(last), true);  // the oldest frame is still held after one more chunk

    double worst = 0;
    for (std::int64_t from = oldest; from < oldest + CProgrammeHistory::kFrames; from += kChunk) {
        const std::int64_t chunk = from / kChunk;
        std::vector<StereoFrame> read(kChunk);
        const auto verdicts = history->Read(from, std::span(read));
        EXPECT_EQ(verdicts.standby, standby(chunk)) << chunk;
        EXPECT_EQ(verdicts.voice, voice(chunk)) << chunk;
        float peak = 0;
        for (std::size_t at = 0; at < kChunk; ++at)
            peak = std::max(peak, written[static_cast<std::size_t>(from) + at].abs().maxCoeff());
        for (std::size_t at = 0; at < kChunk; ++at) {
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

}  // namespace
}  // namespace vantik::dsp
