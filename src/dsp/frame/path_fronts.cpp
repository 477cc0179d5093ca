#include "dsp/frame/path_change.h"

#include <algorithm>
#include <cstdint>

namespace vantik::dsp {

// The front stages' reading of the loudest stretch before a change, and the six bands carried by what the two
// sounds' front stages make of it.

bool CChangingPath::ReadFronts(std::size_t frames) noexcept {
    CBlockBuffer<2> buffer;
    CBlockBuffer<2> copyBuffer;
    for (std::int64_t block = 0; block < kFrontReadBlocks && frontFrom_ < frontTo_; ++block) {
        // A block ends where the run-in does, so that each is either counted whole or not at all.
        const bool counted = frontFrom_ >= frontCountFrom_;
        const std::int64_t end = counted ? frontTo_ : frontCountFrom_;
        const auto count =
            static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(frames), end - frontFrom_));
        const StereoBlock past = buffer.First(count);
        history_.Read(frontFrom_, past);
        const StereoBlock copy = copyBuffer.CopyOf(past);
        CProcessingPath::ReadFront(frontReaders_[0], past, outgoing_, settling_.highpass, counted);
        CProcessingPath::ReadFront(frontReaders_[1], copy, settling_, settling_.highpass, counted);
        // The last stretch before the settle, run in over as much of the history before it.
        const StereoBlock last = buffer.First(count);
        history_.Read(frontFrom_ + attackTo_ - frontTo_, last);
        CProcessingPath::ReadFront(frontReaders_[2], last, settling_, settling_.highpass, counted);
        frontFrom_ += static_cast<std::int64_t>(count);
    }
    return frontFrom_ == frontTo_;
}

BandLanes CChangingPath::FrontGapIntoBands() const noexcept {
    // A band that holds too little of the programme, one the programme leaves empty, says nothing of how either
    // sound passes it: under -60 dB over the frames read.
    constexpr float kLeastPower = static_cast<float>(kFrontReadFrames) * 1e-6f;
    // A gap read past 12 dB says more of the programme than of the stages.
    constexpr float kLargestGap = 4;
    const BandLanes& old = frontReaders_[0].power;
    const BandLanes& next = frontReaders_[1].power;
    const BandLanes gap = (next / old.max(kLeastPower)).sqrt().max(1 / kLargestGap).min(kLargestGap);
    return Select(Less(BandLanes::Constant(kLeastPower), old.min(next)), gap, BandLanes::Ones());
}

void CChangingPath::CarryBandsByFrontGap() noexcept {
    // Where one sound's bands carry mid and side and the other's left and right, a lane's two levels are of two
    // signals: from Vexmor into TZ III the side read 17 dB under the right channel on nearly mono speech, and the
    // bands carried by that pressed 4.4 dB too hard.
    const bool sameSides = outgoing_.sixBands.crossover.midSide == settling_.sixBands.crossover.midSide;
    const BandLanes gap = (sameSides ? FrontGapIntoBands() : BandLanes::Ones()) * settleAgcGap_;
    // The same stages on the same programme read the same to the bit, and the bands stay as they are.
    if (!Differ<kBandLanes>(gap, BandLanes::Ones())) return;
    // How far the new bands have moved since the settle began, against the old ones on the same programme.
    const BandLanes moved = next_->path.BandGains() / current_->path.BandGains() / settleBandGap_;
    next_->path.CarryBands(settling_, gap, moved);
}

}  // namespace vantik::dsp
