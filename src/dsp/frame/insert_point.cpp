/*
 * Lends the block to the host's plug-ins at one place in the chain, lowered and converted down on
 * the way out, converted up and raised again on the way back. The block is overwritten only where
 * the insert mask is set, so plug-ins that merely listen leave it as it was.
 */
#include "dsp/frame/insert_point.h"

#include "dsp/filters/units.h"
#include "dsp/frame/sample_guards.h"

namespace vantik::dsp {

CInsertPoint::CInsertPoint(CInsertHost& host, InsertPoint point, float headroomDb)
    : host_(&host), point_(point), sendGain_(DbToLinear(-headroomDb)), returnGain_(DbToLinear(headroomDb)) {}

void CInsertPoint::Process(StereoBlock block) noexcept {
    if (!host_->HasInsertPoint(point_)) return;
    CBlockBuffer<2> chunkBuffer;
    const auto chunk = chunkBuffer.First(block.size() / kHostResampling.factor);
    if (host_->HasReadingPlugin(point_)) {
        send_.Process(block, chunk);
        Samples(chunk) *= sendGain_;
    } else {
        // Where no plug-in reads, silence goes in and the conversion down is spared.
        Samples(chunk).setZero();
    }

    host_->RunInsertPoint(Samples(chunk).data(), point_);

    if (host_->GetInsertMask(point_)) {
        Samples(chunk) *= returnGain_;
        SilenceIfInvalid(chunk,
                         host_->InvalidInput());  // before the interpolator, whose history would carry a wild sample on
        return_.Process(chunk, block);
        SilenceIfInvalid(block, host_->InvalidInput());
    }
}

int CInsertPoint::LatencyAt(const CInsertHost& host, InsertPoint point) noexcept {
    // Listening alone delays nothing, as the block is not replaced. Replacing costs the way back,
    // 40 frames, and reading as well costs both ways, 80.
    if (!host.GetInsertMask(point)) return 0;
    return (host.HasReadingPlugin(point) ? 2 : 1) * kConversionLatency;
}

}  // namespace vantik::dsp
