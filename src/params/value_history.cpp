/*
 * Condenses a stream of measurements into minimum, average and maximum points on four time scales,
 * each completed point feeding the scale above. Copying to the model then appends just the points
 * it lacks from the selected scale.
 */
#include "params/value_history.h"

#include <algorithm>

namespace vantik {
namespace {

constexpr std::uint64_t kSecondsPerMinute = 60;
constexpr std::uint64_t kMinutesPerHour = 60;
constexpr std::uint64_t kHoursPerDay = 24;

}  // namespace

void CValueHistory::HistoryScale::Add(HistoryPoint point, std::uint64_t weight) noexcept {
    // A count of zero means that the stored figures are only a preview or the last completed
    // point, so the next value replaces them.
    const bool first = count == 0;
    min = first ? point.min : std::min(min, point.min);
    max = first ? point.max : std::max(max, point.max);
    sum = first ? point.avg : sum + point.avg;
    count += weight;
}

HistoryPoint CValueHistory::HistoryScale::Current() const noexcept {
    // With no count, sum already holds an average, which also avoids dividing by zero.
    return {.min = min, .avg = count == 0 ? sum : sum / static_cast<float>(count), .max = max};
}

void CValueHistory::HistoryScale::CompletePoint() noexcept {
    points.Push(Current());
    sum = points.Top().avg;  // The completed point stays on show until the next one begins.
    count = 0;
}

void CValueHistory::AddValue(float value, std::uint64_t valuesPerSecond) noexcept {
    scales_.front().Add({value, value, value}, 1);

    // A completed point goes to the scale above. So does an unfinished one, without weight, while the scale above has
    // nothing of its own to show.
    const std::array<std::uint64_t, kScales> periods{valuesPerSecond, kSecondsPerMinute, kMinutesPerHour, kHoursPerDay};
    // At 10 values per second, the tenth completes a second and adds weight 1 to the minute scale;
    // the eleventh stops at the first scale, because the minute now has a count.
    for (std::size_t level = 0; level < kScales; ++level) {
        HistoryScale& scale = scales_[level];
        const bool complete = scale.count >= periods[level];
        if (complete) scale.CompletePoint();

        const bool isTop = level + 1 == kScales;
        if (isTop || (!complete && scales_[level + 1].count > 0)) return;
        // Current() still yields the completed point here, since CompletePoint keeps its figures.
        scales_[level + 1].Add(scale.Current(), complete ? 1 : 0);
    }
}

void CValueHistory::CopyTo(HistoryVariable& variable) const noexcept {
    const auto& points = Selected().points;
    std::size_t missing = points.ChangeCount() - variable.pointsTaken;
    // With 12 points ever pushed and 9 taken, 3 are appended. If more are missing than the ring
    // still holds, appending would leave a gap, so the copy starts afresh.
    if (variable.filledFrom != unit_ || missing > points.size()) {
        variable.min.Clear();
        variable.avg.Clear();
        variable.max.Clear();
        missing = points.size();
    }
    for (std::size_t i = points.size() - missing; i < points.size(); ++i) {
        variable.min.Push(points[i].min);
        variable.avg.Push(points[i].avg);
        variable.max.Push(points[i].max);
    }
    variable.unit = unit_;
    variable.filledFrom = unit_;
    variable.pointsTaken = points.ChangeCount();

    const HistoryPoint current = GetCurrent();
    variable.cur_min = current.min;
    variable.cur_avg = current.avg;
    variable.cur_max = current.max;
}

}  // namespace vantik
