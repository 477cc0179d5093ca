#include "dsp/frame/path_change.h"

#include <algorithm>
#include <cstdint>

namespace vantik::dsp {

// The front stages' reading of the loudest stretch before a change, and the six bands carried by what the two
// sounds' front stages make of it.

bool CChangingPath::ReadFronts(std::size_t frames) noexcept {
    CBlockBuffer<2> buffer;
    CBlockBuffer<2> copyBuffer;
    using Pass = CProcessingPath::FrontPass;
    // The reading ends in the chunk before the lag is sought, at every chunk size a host may pass, so that the
    // bands' carry falls outside the stretch over which the two sounds are matched.
    static_assert(std::ranges::all_of(kChunkSizes, [](int host) {
        return FrontsReadBy(std::int64_t{host} * kHostResampling.factor) <= kSettleFrames - kMeasureFrames;
    }));
    // The chunk's budget counts frames, each by its cost, so that a block cut short where a pass ends, or one that
    // a whole block's cost no longer fits, leaves the rest of it to the next block: counted in whole blocks, the
    // reading ended inside that stretch at chunks 64, 128 and 256.
    for (std::int64_t budget = FrontBudget(static_cast<std::int64_t>(frames)); frontFrom_ < frontTo_;) {
        const FrontBlock block =
            NextFrontBlock(frontFrom_, frontCountFrom_, frontTo_, static_cast<std::int64_t>(frames), budget);
        if (block.frames == 0) break;
        budget -= block.frames * block.cost;
        const Pass pass = block.pass;
        const auto count = static_cast<std::size_t>(block.frames);
        const StereoBlock past = buffer.First(count);
        history_.Read(frontFrom_, past);
        const StereoBlock copy = copyBuffer.CopyOf(past);
        CProcessingPath::ReadFront(frontReaders_[0], past, outgoing_, settling_.highpass, pass);
        CProcessingPath::ReadFront(frontReaders_[1], copy, settling_, settling_.highpass, pass);
        // The last stretch before the settle, run in over as much of the history before it.
        const StereoBlock last = buffer.First(count);
        history_.Read(frontFrom_ + attackTo_ - frontTo_, last);
        CProcessingPath::ReadFront(frontReaders_[2], last, settling_, settling_.highpass, pass);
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
