#pragma once

#include <atomic>
#include <cstdint>

#include "control/plugins/plugin_list.h"
#include "dsp/frame/processor.h"

namespace vantik {

/// Runs the plug-ins where the chain has room for them. Nothing here allocates or takes a lock.
class CInsertPoints final : public dsp::CInsertHost {
public:
    explicit CInsertPoints(const CPluginList& plugins) : plugins_(plugins) {}

    /// Inserts the plug-ins, once the list is complete.
    void ComputeMasks();

    bool HasInsertPoint(dsp::InsertPoint point) const noexcept override;
    bool HasReadingPlugin(dsp::InsertPoint point) const noexcept override;
    void RunInsertPoint(float* chunk, dsp::InsertPoint point) noexcept override;

    /// Until a point has run, its plug-ins are asked what they will do.
    bool GetInsertMask(dsp::InsertPoint point) const noexcept override;
    std::uint32_t GetReportedDelay(dsp::InsertPoint point) const noexcept override;

private:
    /// One bit for each insert point.
    using Mask = std::atomic<uint8_t>;

    const CPluginList& plugins_;
    Mask declared_ = 0;
    Mask reading_ = 0;
    Mask started_ = 0;  ///< has seen a chunk
    Mask active_ = 0;   ///< a plug-in replaced the signal of the last chunk
};

}  // namespace vantik
