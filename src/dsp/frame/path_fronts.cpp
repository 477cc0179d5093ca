#include "dsp/frame/path_change.h"

#include <algorithm>
#include <cmath>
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
        if (balanceToCarry_) {
            // The old front stages read it beside the new ones, through the same highpass, and both balances weigh
            // only what is counted, as the balance on air weighs its past.
            if (frontFrom_ == frontCountFrom_) {
                frontReaders_[2].crossover.ForgetBalance();
                frontReaders_[3].crossover.ForgetBalance();
            }
            CProcessingPath::ReadFrontHighpass(frontReaders_[2], last, settling_.highpass);
            if (pass != Pass::Highpass) {
                const StereoBlock lastOld = copyBuffer.CopyOf(last);
                CProcessingPath::ReadFrontPastHighpass(frontReaders_[3], lastOld, outgoing_, pass);
                CProcessingPath::ReadFrontPastHighpass(frontReaders_[2], last, settling_, pass);
            }
        } else {
            CProcessingPath::ReadFront(frontReaders_[2], last, settling_, settling_.highpass, pass);
        }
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

bool CChangingPath::BalanceMoves(const CProcessingPath::Settings& incoming) const noexcept {
    // Only the direct road carries the bands by the front gap: where the AGC reads again, or the programme is short,
    // the new bands read the new front stages' sound themselves. Only where the bands keep their sides, edges, law
    // and share: otherwise the balance they read was split and weighed otherwise.
    const CProcessingPath::Settings& from = outgoing_;
    return !from.toneFx.on && incoming.toneFx.on && !bandsFromTheStart_ &&
           !CProcessingPath::Levellers::Differ(from, incoming) &&
           CInputHighpass::SameFilter(from.highpass, incoming.highpass) &&
           from.sixBands.crossover.midSide == incoming.sixBands.crossover.midSide &&
           from.sixBands.crossover.edgesHz == incoming.sixBands.crossover.edgesHz &&
           CBandProcess::SameLaws(from.sixBands.process, incoming.sixBands.process);
}

BandLanes CChangingPath::BalanceReadIntoBands() const noexcept {
    // The balance follows each band's mean magnitude; a band under some -100 dB of it says nothing.
    constexpr float kLeast = 1e-6f;
    constexpr float kLargestGap = 4;
    const BandLanes& old = frontReaders_[3].crossover.BalanceLevels();
    const BandLanes& next = frontReaders_[2].crossover.BalanceLevels();
    const BandLanes read = (next / old.max(kLeast)).max(1 / kLargestGap).min(kLargestGap);
    return Select(Less(BandLanes::Constant(kLeast), old.min(next)), read, BandLanes::Ones());
}

BandLanes CChangingPath::BalanceGapIntoBands() const noexcept {
    const BandLanes read = BalanceReadIntoBands();
    // The balance on air heard the programme without the effects only since they were switched off, and with them
    // before: the part of its weight from before, `before`, holds their lift already. So the past as a whole comes
    // in `read` times as loud where `before` is none, and as much less as that part holds.
    const double coefficient = settling_.sixBands.crossover.fidelityCoefficient;
    const auto before = static_cast<float>(std::exp(static_cast<double>(balanceOffFrames_) * std::log1p(-coefficient)));
    return read / (1 + before * (read - 1));
}

void CChangingPath::CarryBandsByFrontGap() noexcept {
    // Where one sound's bands carry mid and side and the other's left and right, a lane's two levels are of two
    // signals: from Vexmor into TZ III the side read 17 dB under the right channel on nearly mono speech, and the
    // bands carried by that pressed 4.4 dB too hard.
    const bool sameSides = outgoing_.sixBands.crossover.midSide == settling_.sixBands.crossover.midSide;
    BandLanes frontGap = sameSides ? FrontGapIntoBands() : BandLanes::Ones();
    // Where only the tone effects come back, the last stretch before the settle, read for the balance, says as much
    // of how they lift each band as the loudest stretch does: each is one stretch of programme, and its spectrum
    // sets what a band's lift reads. In "TZ III - 2x6 - BASE - HF V3" the loudest stretch read the third band 5.9 dB
    // up and the last 8.3, and carried by the first alone that band came in 2.9 dB lighter than its own run, on a
    // word's onset; in "TZ II - NW 19" the two read the second and fourth bands 8.2 / 5.2 and 6.1 / 3.0 dB up, and
    // the first alone left them 1.5 and 2.3 dB deep. The bands are carried by the two readings' mean, in dB.
    if (balanceToCarry_) frontGap = (frontGap * BalanceReadIntoBands()).sqrt();
    const BandLanes gap = frontGap * settleAgcGap_;
    // The same stages on the same programme read the same to the bit, and the bands stay as they are.
    if (!Differ<kBandLanes>(gap, BandLanes::Ones())) return;
    // The bands' balance moves with their levels, and each threshold with its band's distance from the mean: tone
    // effects that lift two bands 8 to 10 dB lift their thresholds and lower the others'. Carried each alone, on the
    // balance the rest without the effects had left, the bands of "TZ II - NW 19" stood up to 2.5 dB off their own
    // run. The balance is lifted as though the new front stages had passed all of its past as they passed the last
    // stretch.
    const BandLanes thresholdMove =
        balanceToCarry_ ? next_->path.CarryBandBalance(settling_, settleBalance_, history_.Written() - attackTo_,
                                                       BalanceGapIntoBands(), nextMeters_)
                        : BandLanes::Ones();
    // How far the new bands have moved since the settle began, against the old ones on the same programme.
    const BandLanes moved = next_->path.BandGains() / current_->path.BandGains() / settleBandGap_;
    // The carried balance is one stretch's reading as well, and stood up to 1.4 dB off the own run's balance in a
    // band, either way; the gains carried onto the thresholds it moved took all of that and more. "TZ II - NW 19"
    // back at 2.28 s stood 1.9 and 2.0 dB under its own run in the first and fifth bands, carried the whole way, and
    // within 0.5 not carried; back at 10.18 s, 0.6 and 0.2 dB off carried, but 1.3 and 2.5 over not carried. On
    // bands whose thresholds follow the whole balance, on speech-shaped bursts, half the move still took the
    // programme 1.7 dB under the run with the effects on all along. The gains take a third of the thresholds' move, in
    // dB.
    next_->path.CarryBands(settling_, gap, moved, thresholdMove.pow(1.0f / 3));
}

}  // namespace vantik::dsp
