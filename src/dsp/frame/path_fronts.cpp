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
    const std::int64_t stagesFrom = frontCountFrom_ - kFrontStagesRunInFrames;
    constexpr std::int64_t kShares = kFrontReadBlocks * kFrontHighpassShares;
    for (std::int64_t shares = 0; frontFrom_ < frontTo_;) {
        // A block ends where a pass does, so that each is read whole in one.
        const Pass pass = frontFrom_ >= frontCountFrom_ ? Pass::Count
                          : frontFrom_ >= stagesFrom    ? Pass::RunIn
                                                        : Pass::Highpass;
        shares += pass == Pass::Highpass ? 1 : kFrontHighpassShares;
        if (shares > kShares) break;
        const std::int64_t end = pass == Pass::Count ? frontTo_ : pass == Pass::RunIn ? frontCountFrom_ : stagesFrom;
        const auto count =
            static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(frames), end - frontFrom_));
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
