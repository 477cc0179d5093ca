#pragma once

#include "dsp/filters/resampler.h"
#include "dsp/frame/processor.h"

namespace vantik::dsp {

/// What one conversion between the host's rate and the chain's counts for in the latency, in the host's frames.
inline constexpr int kConversionLatency = 40;

/// One of the places where plug-ins may listen to the signal or replace it. They work at the host's rate, so each
/// place converts down and up on its own.
class CInsertPoint {
public:
    /// The plug-ins see the signal `headroomDb` below its level in the chain.
    CInsertPoint(CInsertHost& host, InsertPoint point, float headroomDb = 0);

    void Process(StereoBlock block) noexcept;

    /// In the host's frames. Any thread.
    int GetLatency() const noexcept { return LatencyAt(*host_, point_); }

    /// What the place `point` of `host` adds, in the host's frames: it depends on the plug-ins alone. Any thread.
    static int LatencyAt(const CInsertHost& host, InsertPoint point) noexcept;

private:
    CInsertHost* host_;  // not a reference, so that a copy of the chain's state can be assigned
    InsertPoint point_;
    float sendGain_;
    float returnGain_;
    CDecimator send_{kHostResampling};
    CInterpolator return_{kHostResampling};
};

}  // namespace vantik::dsp
