#include "dsp/frame/path_change.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

namespace vantik::dsp {

// The paths split around the plug-ins before the clipper: the plug-ins run once, both tails take what they return,
// and the delay they hold it back by is sought.

void CChangingPath::RunBeforeClip(StereoBlock block) noexcept {
    if (inserts_.HasInsertPoint(InsertPoint::BeforeClip)) {
        for (const StereoFrame& frame : block) mixRing_.Step(frame, 0);
    }
    beforeClip_.Process(block);
}

void CChangingPath::ProcessTails(StereoBlock block, ConstStereoBlock next, std::span<const float> weights,
                                 CProcessingPath::Cues cues, const CProcessingPath::Settings& incoming, bool heard,
                                 CProcessingPath::Meters& meters) noexcept {
    RunBeforeClip(block);
    const bool replaced = inserts_.GetInsertMask(InsertPoint::BeforeClip);
    if (replaced) FindPluginDelay(block);
    // The new tail settles on the new head's sound, held back as far as the plug-ins hold what they return, as the
    // old one runs on the old sound: on what the plug-ins return of the old sound it would settle where the old
    // settings put the level, and come in with its limiter far from where the new sound wants it. Through the fade
    // its signal moves over to what the plug-ins return, with the same weights, so that it has that alone from the
    // end of the fade on.
    // While the two heads have made the same sound, what the plug-ins return of the old one is theirs of the new one
    // as well, and the new tail takes it as the old one does: on the same settings the two tails stay the same
    // sample for sample, where the new head's sound, not through the insert point's conversions, differed by them.
    // What the plug-ins return comes from the heads' fade as it stood as long before as they hold it back, so the
    // tails fade that much later: a new tail given the old head's sound through its own clipper, and the old tail's
    // output dropped while it still carried the old sound, would click.
    const auto aloneFrames = static_cast<float>(replaced ? aloneFrames_ : 0);
    const std::int64_t late = TailsLate();
    std::array<float, kMaxBlockFrames> tailWeights;
    for (std::size_t index = 0; index < block.size(); ++index) {
        tailWeights[index] = late ? NewWeight(frame_ + static_cast<std::int64_t>(index) - late) : weights[index];
    }
    CBlockBuffer<2> sameBuffer;
    const auto same = sameBuffer.First(block.size());
    for (std::size_t index = 0; index < block.size(); ++index) {
        const StereoFrame alone = aloneRing_.Step(next[index], aloneFrames);
        same[index] = departed_ ? alone + tailWeights[index] * (block[index] - alone) : block[index];
    }
    current_->path.ProcessTail(block, cues, outgoing_, meters);
    next_->path.ProcessTail(same, cues, heard ? incoming : settling_, nextMeters_);
    if (!heard) Depart(block, same);
    for (std::size_t index = 0; index < block.size(); ++index) {
        const StereoFrame old = current_->tailRing.Step(block[index], current_->tailHold.frames);
        const StereoFrame now = next_->tailRing.Step(same[index], next_->tailHold.frames);
        block[index] = old + tailWeights[index] * (now - old);
        current_->tailHold.Glide();
        next_->tailHold.Glide();
    }
}

void CChangingPath::FindPluginDelay(ConstStereoBlock returned) noexcept {
    // While the new sound settles, the plug-ins are given the old one alone. What they return of a frame is met by
    // what they were given `kInsertFrames` and their own delay before; the delay at which the two are most alike,
    // however loud what they were given then, is taken, and the new head's sound is held back as far from then on,
    // so that it meets what they return in the fade. It jumps there unheard, with the rest of the settle for the new
    // tail to settle again. On a steady tone the delays a whole period apart match all but alike, and the one that
    // meets the tone's phase most nearly is taken, which need not be the plug-ins' own nor the shortest; where the
    // programme changes, only their own matches well.
    // The settle is longer by as much as the search begins later, so that the new tail has as long to settle again.
    const std::int64_t to = pluginFrom_ + kMeasureFrames;
    static_assert(kPluginMeasureFrom + kMeasureFrames + kFadeFrames < kSettleFrames);
    static_assert(kInsertFrames + kLongestPluginFrames + kPluginLags / 2 <
                  static_cast<std::size_t>(kPluginMeasureFrom) + kLongestPluginFrames + kPluginLags);
    static_assert(kInsertFrames + kLongestPluginFrames + kPluginLags + kMaxBlockFrames < CHold::kPluginRingFrames);
    static_assert(kInsertFrames + kUnreportedLags + kMaxBlockFrames < CHold::kPluginRingFrames);
    const std::int64_t end = frame_ + static_cast<std::int64_t>(returned.size());
    if (!Settles() || end <= pluginFrom_ || frame_ >= to) return;
    const auto before = static_cast<std::int64_t>(kInsertFrames + pluginBase_);
    const std::int64_t first = std::max(frame_, pluginFrom_);
    for (std::int64_t frame = pluginFrom_ + (first - pluginFrom_ + pluginStride_ - 1) / pluginStride_ * pluginStride_;
         frame < std::min(end, to); frame += pluginStride_) {
        const StereoFrame& out = returned[static_cast<std::size_t>(frame - frame_)];
        const std::int64_t newer = end - 1 - frame + before;
        for (std::size_t lag = 0; lag < pluginLags_; ++lag) {
            const StereoFrame& given = mixRing_.Past(newer + static_cast<std::int64_t>(lag));
            pluginCorrelation_[lag] += static_cast<double>(out[0]) * given[0] + static_cast<double>(out[1]) * given[1];
            pluginPower_[lag] += static_cast<double>(given[0]) * given[0] + static_cast<double>(given[1]) * given[1];
        }
    }
    if (end >= to) {
        // aloneFrames_ still holds the delay reported, none if nothing was: it stands unless another matches better,
        // and wherever what the plug-ins were given was too quiet to tell.
        std::size_t best = aloneFrames_ - kInsertFrames - pluginBase_;
        double bestMatch = pluginCorrelation_[best] / std::sqrt(pluginPower_[best] + 1e-30);
        double loudest = 0;
        for (std::size_t lag = 0; lag < pluginLags_; ++lag) {
            const double match = pluginCorrelation_[lag] / std::sqrt(pluginPower_[lag] + 1e-30);
            if (match > bestMatch) bestMatch = match, best = lag;
            loudest = std::max(loudest, pluginPower_[lag]);
        }
        const auto points = static_cast<double>((kMeasureFrames + pluginStride_ - 1) / pluginStride_);
        if (loudest >= 2 * points * kQuietestSearched) aloneFrames_ = kInsertFrames + pluginBase_ + best;
    }
}

}  // namespace vantik::dsp
