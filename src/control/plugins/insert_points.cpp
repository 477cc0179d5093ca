#include "control/plugins/insert_points.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace vantik {
namespace {

constexpr uint8_t BitOf(dsp::InsertPoint point) {
    return static_cast<uint8_t>(point);
}

bool RunsAt(const CPlugin& plugin, dsp::InsertPoint point) {
    return plugin.Table().insert_points & BitOf(point);
}

}  // namespace

void CInsertPoints::ComputeMasks() {
    for (const auto& plugin : plugins_) {
        const PluginFunctionTable& table = plugin->Table();
        declared_ |= table.insert_points;
        if (table.inputs != 0) reading_ |= table.insert_points;
    }
}

bool CInsertPoints::HasInsertPoint(dsp::InsertPoint point) const noexcept {
    return declared_ & BitOf(point);
}

bool CInsertPoints::HasReadingPlugin(dsp::InsertPoint point) const noexcept {
    return reading_ & BitOf(point);
}

void CInsertPoints::RunInsertPoint(float* chunk, dsp::InsertPoint point) noexcept {
    bool active = false;
    for (const auto& plugin : plugins_) {
        if (!RunsAt(*plugin, point)) continue;
        plugin->ProcessInsert(chunk, BitOf(point));
        active |= plugin->IsActive();
    }

    if (active) {
        active_ |= BitOf(point);
    } else {
        active_ &= ~BitOf(point);
    }
    started_ |= BitOf(point);
}

bool CInsertPoints::GetInsertMask(dsp::InsertPoint point) const noexcept {
    if (started_ & BitOf(point)) return active_ & BitOf(point);
    return std::ranges::any_of(plugins_, [&](auto& plugin) { return RunsAt(*plugin, point) && plugin->IsActive(); });
}

std::uint32_t CInsertPoints::GetReportedDelay(dsp::InsertPoint point) const noexcept {
    constexpr unsigned kAllPoints = 0x1f;
    std::uint64_t frames = 0;
    for (const auto& plugin : plugins_) {
        if (!RunsAt(*plugin, point)) continue;
        const auto points = static_cast<std::uint32_t>(std::popcount(plugin->Table().insert_points & kAllPoints));
        frames += plugin->GetLatency() / points;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace vantik
