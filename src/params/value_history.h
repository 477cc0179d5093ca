#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "params/history.h"

namespace vantik {

struct HistoryPoint {
    float min = 0;
    float avg = 0;
    float max = 0;
};

/// Keeps the minimum, average and maximum of one measured value by the second, minute, hour and day, and mirrors one
/// of these scales into three rings. A plain value of about 7 KB that never allocates: the audio thread adds to its
/// own and publishes it by assignment.
class CValueHistory {
public:
    /// Starts empty, on the scale of seconds.
    CValueHistory() noexcept;

    /// Selects the scale that the rings and the current point show. All scales go on accumulating.
    void SetUnit(HistoryUnit unit) noexcept;

    /// Adds a measurement, of which `valuesPerSecond` make one point of the first scale.
    void AddValue(float value, std::uint64_t valuesPerSecond) noexcept;

    /// The unfinished point of the selected scale.
    HistoryPoint GetCurrent() const noexcept { return Selected().Current(); }

    const ValueRing& GetMinRing() const noexcept { return minima_; }
    const ValueRing& GetAvgRing() const noexcept { return averages_; }
    const ValueRing& GetMaxRing() const noexcept { return maxima_; }

    /// Gives a variable of the model the selected unit, its rings and its current point. On a unit that is new to the
    /// variable, clients get the rings whole.
    void CopyTo(HistoryVariable& variable) const noexcept;

private:
    /// The completed points of one time scale, and the statistics of the point in progress.
    struct HistoryScale {
        float min = 0;
        float max = 0;
        float sum = 0;
        std::uint64_t count = 0;
        json_stack<HistoryPoint, kHistoryPoints> points;

        void Add(HistoryPoint point, std::uint64_t weight) noexcept;
        HistoryPoint Current() const noexcept;
        void CompletePoint() noexcept;
    };

    static constexpr std::size_t kScales = 4;

    const HistoryScale& Selected() const noexcept { return scales_[static_cast<std::size_t>(unit_)]; }
    void Cascade(std::uint64_t valuesPerSecond) noexcept;
    void Mirror(HistoryPoint point) noexcept;
    void RefillRings() noexcept;

    std::array<HistoryScale, kScales> scales_;
    ValueRing minima_;
    ValueRing averages_;
    ValueRing maxima_;
    HistoryUnit unit_ = HistoryUnit::Second;
};

static_assert(std::is_trivially_copyable_v<CValueHistory>);

}  // namespace vantik
