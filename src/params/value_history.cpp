#include "params/value_history.h"

#include <algorithm>

namespace vantik {
namespace {

constexpr std::uint64_t kSecondsPerMinute = 60;
constexpr std::uint64_t kMinutesPerHour = 60;
constexpr std::uint64_t kHoursPerDay = 24;

}  // namespace

void CValueHistory::HistoryScale::Add(HistoryPoint point, std::uint64_t weight) noexcept {
    const bool first = count == 0;
    min = first ? point.min : std::min(min, point.min);
    max = first ? point.max : std::max(max, point.max);
    sum = first ? point.avg : sum + point.avg;
    count += weight;
}

HistoryPoint CValueHistory::HistoryScale::Current() const noexcept {
    return {.min = min, .avg = count == 0 ? sum : sum / static_cast<float>(count), .max = max};
}

void CValueHistory::HistoryScale::CompletePoint() noexcept {
    points.Push(Current());
    sum = points.Top().avg;  // The completed point stays on show until the next one begins.
    count = 0;
}

CValueHistory::CValueHistory() noexcept {
    RefillRings();
}

void CValueHistory::SetUnit(HistoryUnit unit) noexcept {
    if (unit > HistoryUnit::Day) {
        unit = HistoryUnit::Second;
    }
    if (unit != unit_) {
        unit_ = unit;
        RefillRings();
    }
}

void CValueHistory::AddValue(float value, std::uint64_t valuesPerSecond) noexcept {
    const auto& shown = Selected().points;
    const auto changesBefore = shown.ChangeCount();
    scales_.front().Add({value, value, value}, 1);
    Cascade(valuesPerSecond);
    if (shown.ChangeCount() != changesBefore) {
        Mirror(shown.Top());
    }
}

void CValueHistory::CopyTo(HistoryVariable& variable) const noexcept {
    variable.unit = unit_;
    variable.min = minima_;
    variable.avg = averages_;
    variable.max = maxima_;

    const HistoryPoint current = GetCurrent();
    variable.cur_min = current.min;
    variable.cur_avg = current.avg;
    variable.cur_max = current.max;

    if (variable.filledFrom != unit_) {
        variable.filledFrom = unit_;
        for (ValueRing* ring : {&variable.min, &variable.avg, &variable.max}) {
            ring->OutdateCopies();
        }
    }
}

/// Hands each completed point to the scale above. An unfinished point goes up too, without weight, while the scale
/// above has nothing of its own to show.
void CValueHistory::Cascade(std::uint64_t valuesPerSecond) noexcept {
    const std::array<std::uint64_t, kScales> periods{valuesPerSecond, kSecondsPerMinute, kMinutesPerHour, kHoursPerDay};
    for (std::size_t level = 0; level < kScales; ++level) {
        HistoryScale& scale = scales_[level];
        const bool complete = scale.count >= periods[level];
        if (complete) {
            scale.CompletePoint();
        }
        const bool isTop = level + 1 == kScales;
        if (isTop || (!complete && scales_[level + 1].count > 0)) {
            return;
        }
        scales_[level + 1].Add(scale.Current(), complete ? 1 : 0);
    }
}

void CValueHistory::Mirror(HistoryPoint point) noexcept {
    minima_.Push(point.min);
    averages_.Push(point.avg);
    maxima_.Push(point.max);
}

void CValueHistory::RefillRings() noexcept {
    minima_.Clear();
    averages_.Clear();
    maxima_.Clear();
    const auto& points = Selected().points;
    for (std::size_t i = 0; i < points.size(); ++i) {
        Mirror(points[i]);
    }
}

}  // namespace vantik
