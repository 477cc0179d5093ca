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

/// Keeps the minimum, average and maximum of one measured value by the second, minute, hour and day. A plain value of
/// about 6 KB that never allocates: the audio thread adds to its own and publishes it by assignment.
class CValueHistory {
public:
    /// Selects the scale that is shown, at first that of seconds. All scales go on accumulating.
    void SetUnit(HistoryUnit unit) noexcept { unit_ = unit <= HistoryUnit::Day ? unit : HistoryUnit::Second; }

    /// Adds a measurement, of which `valuesPerSecond` make one point of the first scale.
    void AddValue(float value, std::uint64_t valuesPerSecond) noexcept;

    /// The unfinished point of the selected scale.
    HistoryPoint GetCurrent() const noexcept { return Selected().Current(); }

    /// Brings a variable of the model up to date with the selected scale. Its rings gain the points completed since
    /// the last call, or are filled anew when the unit has changed. A variable must always be given the same history.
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

    std::array<HistoryScale, kScales> scales_;
    HistoryUnit unit_ = HistoryUnit::Second;
};

static_assert(std::is_trivially_copyable_v<CValueHistory>);

}  // namespace vantik
