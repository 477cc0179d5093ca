#include "dsp/filters/delay_line.h"

#include <gtest/gtest.h>

#include "dsp/signals.h"

namespace vantik::dsp {
namespace {

/// A line that takes on another one delays from then on as that one would: whether the other has moved its frames
/// back to the start or not, and wherever the line that takes it on stood.
TEST(DelayLine, ALineThatTakesOnAnotherGoesOnFromWhereThatOneStands) {
    constexpr std::size_t kPast = 100;
    constexpr std::size_t kBlock = 32;
    constexpr std::size_t kDelay = 70;
    // Frame n of the signal holds n + 1 in its first lane and -(n + 1) in its second.
    const auto blockFrom = [](std::size_t first) {
        Signal<2> block(kBlock);
        for (std::size_t frame = 0; frame < kBlock; ++frame) {
            const auto value = static_cast<float>(first + frame + 1);
            block[frame] = {value, -value};
        }
        return block;
    };
    // Each line moves its frames back to the start every fifth block.
    for (const std::size_t blocksBefore : {0, 3, 4, 5, 13}) {
        SCOPED_TRACE(blocksBefore);
        CDelayLine<2> original(kPast, kBlock);
        for (std::size_t block = 0; block < blocksBefore; ++block) original.Delay(blockFrom(block * kBlock), kDelay);
        CDelayLine<2> copy(kPast, kBlock, 7);
        for (std::size_t block = 0; block < 2; ++block) copy.Delay(Signal<2>(kBlock, StereoFrame::Constant(-9)), 1);

        copy = original;
        for (std::size_t block = blocksBefore; block < blocksBefore + 8; ++block) {
            const Signal<2> input = blockFrom(block * kBlock);
            const ConstStereoBlock delayed = copy.Delay(input, kDelay);
            for (std::size_t frame = 0; frame < kBlock; ++frame) {
                const std::size_t at = block * kBlock + frame;
                const float expected = at < kDelay ? 0 : static_cast<float>(at - kDelay + 1);
                ASSERT_EQ(delayed[frame][0], expected) << at;
                ASSERT_EQ(delayed[frame][1], -expected) << at;
            }
        }
    }
}

}  // namespace
}  // namespace vantik::dsp
