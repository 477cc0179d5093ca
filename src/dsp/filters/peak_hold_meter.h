#pragma once

#include <cstddef>

#include "dsp/filters/units.h"

namespace vantik::dsp {

/// How a meter lets go of a reading, per block. The hold line moves twice as fast as the peak.
struct Ballistics {
    float peakFactor = 1;
    float holdFactor = 1;
    float blockSeconds = 0;

    /// For a meter of levels, which fall back.
    static Ballistics Falling(BlockTiming timing, double dbPerSecond = 20) noexcept {
        return Rising(timing, -dbPerSecond);
    }

    /// For a meter of gain reduction, which rises back.
    static Ballistics Rising(BlockTiming timing, double dbPerSecond = 200) noexcept {
        const double dbPerBlock = dbPerSecond * timing.Seconds();
        return {DbToLinear(dbPerBlock), DbToLinear(2 * dbPerBlock), static_cast<float>(timing.Seconds())};
    }
};

/// Whether a meter shows the highest level, and rests at 0, or the lowest gain, and rests at 1.
enum class MeterKind { Level, Gain };

/// A peak that follows each new extreme at once, and a hold line that keeps the extreme for two seconds; both linear.
/// It is a plain value that lives in a stage's `Meters`: assign `{}` to reset it.
template <int N, MeterKind Kind>
class CPeakHoldMeter {
public:
    /// Once per block, with the block's extreme in each lane.
    void Update(const Lanes<N>& extreme, const Ballistics& ballistics) noexcept {
        const Lanes<N> zero = Lanes<N>::Zero();
        peak_ = Stronger(LetGo(peak_, ballistics.peakFactor), extreme);
        hold_ = Stronger(Select(Less(zero, timer_), hold_, LetGo(hold_, ballistics.holdFactor)), peak_);
        const auto holding = Kind == MeterKind::Level ? Less(peak_, hold_) : Less(hold_, peak_);
        timer_ = Select(holding, (timer_ - ballistics.blockSeconds).max(zero), Lanes<N>::Constant(kHoldSeconds));
    }

    const Lanes<N>& Peaks() const noexcept { return peak_; }
    const Lanes<N>& Holds() const noexcept { return hold_; }

    /// The stronger reading of a band's two channels.
    float Peak(std::size_t band = 0) const noexcept { return Strongest(BandOf(peak_, band)); }
    float Hold(std::size_t band = 0) const noexcept { return Strongest(BandOf(hold_, band)); }

    /// Writes `hold` and `pk` of a meter record in dB: one value each, or an array with one for each band.
    template <class Record>
    void Report(Record& record) const noexcept {
        if constexpr (std::is_arithmetic_v<decltype(record.pk)>) {
            record.hold = LinearToDb(Hold());
            record.pk = LinearToDb(Peak());
        } else {
            for (std::size_t band = 0; band < record.pk.size(); ++band) {
                record.hold[band] = LinearToDb(Hold(band));
                record.pk[band] = LinearToDb(Peak(band));
            }
        }
    }

private:
    static constexpr float kHoldSeconds = 2;
    static constexpr float kRest = Kind == MeterKind::Level ? 0 : 1;

    /// A gain rises from the floor at least, since no factor would bring it back from 0.
    static Lanes<N> LetGo(const Lanes<N>& reading, float factor) noexcept {
        return (Kind == MeterKind::Level ? reading : reading.max(kLevelFloor).eval()) * factor;
    }

    static Lanes<N> Stronger(const Lanes<N>& a, const Lanes<N>& b) noexcept {
        return Kind == MeterKind::Level ? a.max(b).eval() : a.min(b).eval();
    }

    static float Strongest(const StereoFrame& channels) noexcept {
        return Kind == MeterKind::Level ? channels.maxCoeff() : channels.minCoeff();
    }

    Lanes<N> peak_ = Lanes<N>::Constant(kRest);
    Lanes<N> hold_ = Lanes<N>::Constant(kRest);
    Lanes<N> timer_ = Lanes<N>::Zero();  ///< seconds until the hold line lets go
};

template <int N>
using CLevelMeter = CPeakHoldMeter<N, MeterKind::Level>;

template <int N>
using CGainMeter = CPeakHoldMeter<N, MeterKind::Gain>;

}  // namespace vantik::dsp
