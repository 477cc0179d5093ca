#include "dsp/frame/path_change.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "dsp/frame/settle_limiters.h"

namespace vantik::dsp {
namespace {

/// The frames by which the path's stages delay the sound, as their filters' nominal delays give it; the lag between
/// two sounds lies within some tens of frames of the difference. A six-band look-ahead that the preset's mode leaves
/// out counts in the latency that is reported, but holds nothing back.
int PathDelayOf(const CProcessingPath::Settings& settings) {
    const auto& lookahead = settings.sixBands.lookahead;
    const int idle =
        lookahead.on ? 0 : CBandLookahead::GetLatency(lookahead) - static_cast<int>(lookahead.offDelayFrames);
    return CProcessingPath::GetLatency(settings) - idle;
}

/// The signal has not been limited yet before the clipper, and may lie well above full scale.
constexpr float kBeforeClipHeadroomDb = 20;

/// How far an insert point whose plug-ins read and write delays the sound, less what the plug-ins add: two
/// conversions of half the filter's length each, less the frame that keeping the decimator's second phase gains.
constexpr std::size_t kInsertFrames = kHostResampling.taps - 2;

/// The order in which the spare takes on the parts of the path on air: those that take longest to copy and least
/// to run come first, since a part taken on runs along until the last.
constexpr std::array<int, CProcessingPath::kParts> kCopyOrder{3, 1, 2, 0};

}  // namespace

CChangingPath::CChangingPath(CInsertHost& inserts)
    : beforeClip_(inserts, InsertPoint::BeforeClip, kBeforeClipHeadroomDb),
      beforeOutput_(inserts, InsertPoint::BeforeOutput),
      inserts_(inserts) {}

void CChangingPath::Begin(const CProcessingPath::Settings& outgoing) noexcept {
    if (IsChanging()) {
        // The change goes on with the sound it began with, and edits since.
        if (!waiting_) waiting_ = outgoing;
        return;
    }
    BeginNow(outgoing);
}

void CChangingPath::BeginNow(const CProcessingPath::Settings& outgoing) noexcept {
    outgoing_ = outgoing;
    // Without plug-ins there, the whole paths meet, so that each sound goes through its own clipper and limiter.
    split_ = inserts_.HasInsertPoint(InsertPoint::BeforeClip);
    for (Sound* sound : {current_, next_}) {
        sound->hold = {};
        sound->tailHold = {};
    }
    // The plug-ins' own delay is sought around the one they report, in the chain's frames, once what they return
    // comes from the settle.
    // For plug-ins that report none it is sought from none to the longest a report may give: a plug-in that holds
    // the sound back 10 ms and says nothing was met 9 ms early, and the new tail faded in on a blend of the new sound
    // and a late copy of the old one. What they were given before the settle is kept, so the search begins as early.
    const std::size_t reported =
        split_ ? std::min<std::size_t>(static_cast<std::size_t>(inserts_.GetReportedDelay(InsertPoint::BeforeClip)) *
                                           kHostResampling.factor,
                                       kLongestPluginFrames)
               : 0;
    if (reported) {
        pluginBase_ = reported > kPluginLags / 2 ? reported - kPluginLags / 2 : 0;
        pluginLags_ = kPluginLags;
        pluginStride_ = 1;
        pluginFrom_ =
            std::max(kPluginMeasureFrom, static_cast<std::int64_t>(kInsertFrames + pluginBase_ + kPluginLags));
    } else {
        pluginBase_ = 0;
        pluginLags_ = kUnreportedLags;
        pluginStride_ = kUnreportedStride;
        pluginFrom_ = kPluginMeasureFrom;
    }
    std::fill_n(pluginCorrelation_.begin(), pluginLags_, 0.0);
    std::fill_n(pluginPower_.begin(), pluginLags_, 0.0);
    aloneFrames_ = kInsertFrames + reported;
    copied_ = 0;
    stage_ = Stage::Copying;
}

int CChangingPath::DelayOf(const CProcessingPath::Settings& settings) const noexcept {
    return PathDelayOf(settings) - (split_ ? CProcessingPath::GetTailLatency(settings) : 0);
}

void CChangingPath::HoldTails(const CProcessingPath::Settings& incoming) noexcept {
    // Both tails take the same signal, so their sounds lie apart by the difference of their delays alone. A later
    // new tail waits while the old one glides back to meet it; an earlier one is held back from the start.
    const int later = CProcessingPath::GetTailLatency(incoming) - CProcessingPath::GetTailLatency(outgoing_);
    current_->tailHold.Aim(static_cast<float>(std::max(0, later)));
    next_->tailHold.Set(static_cast<float>(std::max(0, -later)));
}

void CChangingPath::StartSettling(const CProcessingPath::Settings& incoming) noexcept {
    // Unheard while it settles, the new sound takes its crossovers' edges at once: a glide from the old ones would
    // still run once it is heard, and move the lag that the fade, or a bypass switch after it, has found.
    next_->path.SkipGlides();
    // Its side limiter and cleaner move fast, and its look-ahead limiters are set where the level into them moves,
    // only once it differs from the old sound: on the same settings they would only drive it away from where the old
    // one stands.
    settling_ = incoming;
    departed_ = false;
    // Both sounds' look-ahead limiters keep what comes into them from now on, under a number of this change's own.
    watch_ = watch_ == std::numeric_limits<std::uint32_t>::max() ? 1 : watch_ + 1;
    WatchLimiters(outgoing_, watch_);
    WatchLimiters(settling_, watch_);
    frame_ = 0;
    stage_ = Stage::Settling;
    // The carry counts what the AGCs pass into the six bands, but not what the stages between them and the bands
    // do: from a Vexmor preset into TZ, the lowest band came in 5.3 dB louder than counted. Both sounds' front stages
    // read the loudest stretch of the last seconds, over the settle's first part, which the new sound spends unheard
    // in any case, and the new bands are carried by what they read before the lag is sought. Read from the settle's
    // own programme, a pause said nothing; waited for on fresh programme, the load came later.
    current_->path.TakeFront(frontReaders_[0]);
    next_->path.TakeFront(frontReaders_[1]);
    frontFrom_ = history_.LoudestFrom(kFrontReadFrames, kFrontSearchFrames);
    frontTo_ = std::min(frontFrom_ + kFrontReadFrames, history_.Written());
    // Light bands carried into heavy ones say nothing of the louder words before the last, which the heavy law would
    // still hold: from a Vexmor preset into TZ, four bands came in 2 to 6 dB above their own run in a pause. The new
    // bands' own law follows the last stretch before the load, from unity, and they stand no higher than that leaves
    // them: their own run stood at unity or under when that stretch began.
    next_->path.TakeFront(frontReaders_[2]);
    next_->path.ReadBandAttack(frontReaders_[2], settling_);
    attackTo_ = history_.Written();
    // The new bands hear the new front stages from now on, on the settle's programme, and move towards what the
    // reading will count by as much as that programme asks.
    settleBandGap_ = next_->path.BandGains() / current_->path.BandGains();
    // With no history to read, as at the start, the bands take the AGC's gap at once.
    if (frontFrom_ >= frontTo_)
        next_->path.CarryBands(settling_, std::exchange(settleAgcGap_, BandLanes::Ones()), BandLanes::Ones());

    // The lag is sought around the difference of the delays, however large: a look-ahead's new length moves the
    // delay by up to some 10 ms, and the holds glide over all of it, so that no programme is repeated or skipped.
    lag_ = DelayOf(incoming) - DelayOf(outgoing_);
    measureTo_ = std::max({kSettleFrames, std::abs(lag_) + kSearchFrames + kMeasureFrames,
                           kSettleFrames + pluginFrom_ - kPluginMeasureFrom});
    for (auto& sums : correlation_) sums.fill(0);
    measuredPower_.fill(0);
    // A later sound waits while the old one glides back to meet it, once the search has found how far: the delays'
    // lag may lie well beyond where the two sounds meet, and the old sound glided towards it meanwhile was heard as
    // much too late, carrying the end of a loud word into the pause after it. An earlier one is held back from the
    // start, unheard, and glides forward once it is alone.
    next_->hold.Set(static_cast<float>(std::max<std::int64_t>(0, -lag_)));
    if (split_) HoldTails(incoming);
}

void CChangingPath::Process(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& settings,
                            CProcessingPath::Meters& meters) noexcept {
    const CProcessingPath::Settings& incoming = waiting_ ? *waiting_ : settings;
    history_.Write(block, cues.standby);
    switch (stage_) {
        case Stage::Steady:
            ProcessCurrent(block, cues, settings, meters);
            break;
        case Stage::Copying:
        case Stage::Rehearing:
        case Stage::RehearingBands:
            ProcessWhileCopying(block, cues, incoming, meters);
            break;
        case Stage::Settling:
        case Stage::Aligning:
        case Stage::Fading:
            ProcessBoth(block, cues, incoming, meters);
            break;
        case Stage::Releasing:
            ProcessReleasing(block, cues, incoming, meters);
            break;
    }
    // The AGC on air heard this chunk with the verdict its mono detector gave it now.
    history_.Judge(meters.monoDetect.mono);
    beforeOutput_.Process(block);
    if (stage_ == Stage::Releasing && next_->hold.frames == 0 && next_->tailHold.frames == 0) {
        // The new sound stands alone and unheld: it is the one on air.
        std::swap(current_, next_);
        stage_ = Stage::Steady;
        if (waiting_) {
            BeginNow(*waiting_);
            waiting_.reset();
        }
    }
}

void CChangingPath::ProcessCurrent(StereoBlock block, CProcessingPath::Cues cues,
                                   const CProcessingPath::Settings& settings,
                                   CProcessingPath::Meters& meters) noexcept {
    current_->path.ProcessHead(block, cues, settings, meters);
    RunBeforeClip(block);
    current_->path.ProcessTail(block, cues, settings, meters);
}

void CChangingPath::RunBeforeClip(StereoBlock block) noexcept {
    if (inserts_.HasInsertPoint(InsertPoint::BeforeClip)) {
        for (const StereoFrame& frame : block) mixRing_.Step(frame, 0);
    }
    beforeClip_.Process(block);
}

void CChangingPath::ProcessBoth(StereoBlock block, CProcessingPath::Cues cues,
                                const CProcessingPath::Settings& incoming, CProcessingPath::Meters& meters) noexcept {
    // The lag is sought over the settle's end, once the new stages have settled; by then the rings hold the frames
    // of every lag sought.
    static_assert(kSearchFrames + kMeasureFrames <= kSettleFrames);
    CBlockBuffer<2> freshBuffer;
    const auto fresh = freshBuffer.CopyOf(block);
    const bool heard = stage_ == Stage::Fading && frame_ >= fadeFrom_;
    const CProcessingPath::Settings& next = heard ? incoming : settling_;
    if (split_) {
        current_->path.ProcessHead(block, cues, outgoing_, meters);
        next_->path.ProcessHead(fresh, cues, next, nextMeters_);
    } else {
        ProcessCurrent(block, cues, outgoing_, meters);  // its insert point has nothing to run
        next_->path.ProcessHead(fresh, cues, next, nextMeters_);
        next_->path.ProcessTail(fresh, cues, next, nextMeters_);
    }
    if (!heard) Depart(block, fresh);
    const std::int64_t end = frame_ + static_cast<std::int64_t>(block.size());
    if (stage_ == Stage::Settling && frontFrom_ < frontTo_ && ReadFronts(block.size())) {
        CarryBandsByFrontGap();
        next_->path.HoldBandsToAttack(frontReaders_[2], outgoing_, settling_,
                                      static_cast<int>(history_.Written() - attackTo_));
    }
    const std::int64_t measureFrom = std::max(frame_, measureTo_ - kMeasureFrames);
    if (stage_ == Stage::Settling && measureFrom < std::min(end, measureTo_)) {
        Correlate(block, fresh, measureFrom, std::min(end, measureTo_));
    }
    std::array<float, kMaxBlockFrames> weights;
    for (std::size_t index = 0; index < block.size(); ++index) {
        const std::int64_t frame = frame_ + static_cast<std::int64_t>(index);
        const StereoFrame old = current_->ring.Step(block[index], current_->hold.frames);
        const StereoFrame now = next_->ring.Step(fresh[index], next_->hold.frames);
        if (stage_ == Stage::Settling && frame + 1 >= measureTo_) Align();
        weights[index] = NewWeight(frame);
        block[index] = old + weights[index] * (now - old);
        fresh[index] = now;
        // The fade begins with the next chunk: this one ran unheard, on the settle's rates.
        Glide(end);
    }
    if (split_) ProcessTails(block, fresh, std::span(weights).first(block.size()), cues, incoming, heard, meters);
    if (!heard && departed_) {
        SettleLimitersByLevel(incoming);
        // A rise or fall never slows by itself before it turns round, so one begun at the settle's pace would run on
        // at it once heard: from the next chunk on, each lane moves at most at the new settings' own rates.
        if (stage_ == Stage::Fading && end >= fadeFrom_) {
            next_->path.BandLookaheadCore().LimitSteps(incoming.sixBands.lookahead.core);
            next_->path.FinalLookaheadCore().LimitSteps(incoming.finalLimiter.lookahead.core);
        }
    }
    frame_ = end;
    if (stage_ == Stage::Fading && frame_ >= fadeFrom_ + kFadeFrames + TailsLate()) {
        // The new sound alone is heard from now on, and glides off its holds.
        next_->hold.Aim(0);
        next_->tailHold.Aim(0);
        meters = nextMeters_;
        stage_ = Stage::Releasing;
    }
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

void CChangingPath::Depart(ConstStereoBlock old, ConstStereoBlock next) noexcept {
    const auto same = [](const StereoFrame& a, const StereoFrame& b) { return (a == b).all(); };
    if (departed_ || std::equal(old.begin(), old.end(), next.begin(), same)) return;
    departed_ = true;
    SettleSidesFast(outgoing_, settling_);
}

void CChangingPath::SettleLimitersByLevel(const CProcessingPath::Settings& incoming) noexcept {
    SettleLookaheadLimiters(settling_, incoming, current_->path, next_->path, watch_, split_);
}

bool CChangingPath::ReadFronts(std::size_t frames) noexcept {
    CBlockBuffer<2> buffer;
    CBlockBuffer<2> copyBuffer;
    for (std::int64_t block = 0; block < kFrontReadBlocks && frontFrom_ < frontTo_; ++block) {
        const auto count =
            static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(frames), frontTo_ - frontFrom_));
        const StereoBlock past = buffer.First(count);
        history_.Read(frontFrom_, past);
        const StereoBlock copy = copyBuffer.CopyOf(past);
        CProcessingPath::ReadFront(frontReaders_[0], past, outgoing_, settling_.highpass);
        CProcessingPath::ReadFront(frontReaders_[1], copy, settling_, settling_.highpass);
        const StereoBlock last = buffer.First(count);
        history_.Read(frontFrom_ + attackTo_ - frontTo_, last);
        CProcessingPath::ReadFront(frontReaders_[2], last, settling_, settling_.highpass);
        frontFrom_ += static_cast<std::int64_t>(count);
    }
    return frontFrom_ == frontTo_;
}

BandLanes CChangingPath::FrontGapIntoBands() const noexcept {
    // A band that holds too little of the programme, one the programme leaves empty, says nothing of how either
    // sound passes it: under -60 dB over the frames read.
    constexpr float kLeastPower = static_cast<float>(kFrontReadFrames) * 1e-6f;
    // A gap read past 12 dB says more of the programme than of the stages.
    constexpr float kLargestGap = 4;
    const BandLanes& old = frontReaders_[0].power;
    const BandLanes& next = frontReaders_[1].power;
    const BandLanes gap = (next / old.max(kLeastPower)).sqrt().max(1 / kLargestGap).min(kLargestGap);
    return Select(Less(BandLanes::Constant(kLeastPower), old.min(next)), gap, BandLanes::Ones());
}

void CChangingPath::CarryBandsByFrontGap() noexcept {
    // Where one sound's bands carry mid and side and the other's left and right, a lane's two levels are of two
    // signals: from Vexmor into TZ III the side read 17 dB under the right channel on nearly mono speech, and the
    // bands carried by that pressed 4.4 dB too hard.
    const bool sameSides = outgoing_.sixBands.crossover.midSide == settling_.sixBands.crossover.midSide;
    const BandLanes gap = (sameSides ? FrontGapIntoBands() : BandLanes::Ones()) * settleAgcGap_;
    // The same stages on the same programme read the same to the bit, and the bands stay as they are.
    if (!Differ<kBandLanes>(gap, BandLanes::Ones())) return;
    // How far the new bands have moved since the settle began, against the old ones on the same programme.
    const BandLanes moved = next_->path.BandGains() / current_->path.BandGains() / settleBandGap_;
    next_->path.CarryBands(settling_, gap, moved);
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
    if (stage_ != Stage::Settling || end <= pluginFrom_ || frame_ >= to) return;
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

void CChangingPath::ProcessReleasing(StereoBlock block, CProcessingPath::Cues cues,
                                     const CProcessingPath::Settings& incoming,
                                     CProcessingPath::Meters& meters) noexcept {
    // The hold stands where the two sounds met: at the heads' end where the paths are split, else at the path's.
    CProcessingPath& path = next_->path;
    const auto release = [&] {
        for (std::size_t index = 0; index < block.size(); ++index) {
            block[index] = next_->ring.Step(block[index], next_->hold.frames);
            next_->hold.Glide();
        }
    };
    path.ProcessHead(block, cues, incoming, meters);
    if (split_) {
        release();
        RunBeforeClip(block);
        path.ProcessTail(block, cues, incoming, meters);
        for (auto& frame : block) {
            frame = next_->tailRing.Step(frame, next_->tailHold.frames);
            next_->tailHold.Glide();
        }
    } else {
        RunBeforeClip(block);  // it has nothing to run
        path.ProcessTail(block, cues, incoming, meters);
        release();
    }
    frame_ += static_cast<std::int64_t>(block.size());
}

void CChangingPath::ProcessWhileCopying(StereoBlock block, CProcessingPath::Cues cues,
                                        const CProcessingPath::Settings& incoming,
                                        CProcessingPath::Meters& meters) noexcept {
    // A whole copy costs as much as several chunks through the path, so it is spread over as many. A part that the
    // spare has taken on runs along with the one on air, on the same signal and settings, so that it keeps standing
    // where that one does, and the new sound starts from the state of the last of these chunks, as if all of it
    // had been copied then.
    const auto taken = std::span(kCopyOrder).first(static_cast<std::size_t>(copied_));
    for (int part = 0; part < CProcessingPath::kParts; ++part) {
        // The plug-ins there run once, on the sound on air; a tail that runs along takes what they return.
        if (part == CProcessingPath::kHeadParts) RunBeforeClip(block);
        CBlockBuffer<2> sameBuffer;
        // Once the new AGC reads the programme again, the stages up to the six bands read it after it instead.
        const bool along =
            std::ranges::find(taken, part) != taken.end() && (stage_ == Stage::Copying || part >= kBandParts);
        const auto same = along ? sameBuffer.CopyOf(block) : StereoBlock{};
        current_->path.ProcessPart(block, cues, outgoing_, meters, part);
        if (along) next_->path.ProcessPart(same, cues, outgoing_, nextMeters_, part);
        // Until the spare runs its own voice detector, the parts that it runs along read the verdict on air.
        if (part == 0 && !along) nextMeters_.monoDetect = meters.monoDetect;
    }
    nextMeters_ = meters;
    switch (stage_) {
        case Stage::Copying:
            TakeNextPart(incoming);
            break;
        case Stage::Rehearing:
            GoOnRehearing(block.size(), incoming);
            break;
        case Stage::RehearingBands:
            if (RehearBands(block.size(), cues)) EndRehearingBands(incoming);
            break;
        default:
            break;
    }
}

void CChangingPath::TakeNextPart(const CProcessingPath::Settings& incoming) noexcept {
    next_->path.CopyPart(current_->path, kCopyOrder[static_cast<std::size_t>(copied_++)]);
    if (copied_ < CProcessingPath::kParts) return;
    // The AGC hears the programme through the input highpass, so a new one reads it otherwise too, even where the
    // AGC's own settings stay: carried from the old state, a highpass moved alone came in up to 8 dB loud in a pause.
    if (!CProcessingPath::Levellers::Differ(outgoing_, incoming) &&
        CInputHighpass::SameFilter(outgoing_.highpass, incoming.highpass)) {
        // Their filters still hold the old sound for some 20 ms, and a switched AGC fades for as long: the bands,
        // carried by the new AGC's gap at once, met the old sound in that time, 11.8 dB hotter where the AGC was
        // switched off in TZ, and pressed 3.5 dB too deep for seconds. They are carried by it with the front
        // stages' gap, less what they have moved towards it since.
        settleAgcGap_ = next_->path.CarryUpToBands(outgoing_, incoming, nullptr, true);
        next_->path.CarryAfterBands(outgoing_, incoming);
        StartSettling(incoming);
        return;
    }
    // The new AGC is carried over apart, and reads the last seconds of the programme again with its own settings,
    // faster than they come, while the spare's later parts run along with the path on air.
    rehearRestarts_ = 0;
    StandStill();
    StartRehearing(incoming);
    stage_ = Stage::Rehearing;
}

void CChangingPath::StandStill() noexcept {
    // They read what comes after it once the AGC has read. At a restart they take on the state of the path on air
    // again, some 275 kB in one chunk, so that they stand at the new end of the reading: left where they first stood
    // still, they would never hear the stretch between, and their filters would jump across it.
    if (stage_ == Stage::Rehearing) {
        for (int part = 0; part < kBandParts; ++part) next_->path.CopyPart(current_->path, part);
    }
    rehearTo_ = history_.Written();
    rehearMeters_ = nextMeters_;
}

void CChangingPath::GoOnRehearing(std::size_t frames, const CProcessingPath::Settings& incoming) noexcept {
    // An edit since that moves the AGC again starts the reading over on it, a few times; after that the reading
    // goes on from where it stands with the settings coming, so that a client dragging an AGC knob cannot hold a
    // load back for long, nor leave the AGC carried plainly from the old one's state.
    const bool moved = CProcessingPath::Levellers::Differ(settling_, incoming) ||
                       !CInputHighpass::SameFilter(settling_.highpass, incoming.highpass);
    if (moved && rehearRestarts_ < kRehearRestarts) {
        ++rehearRestarts_;
        StandStill();
        StartRehearing(incoming);
        return;
    }
    if (moved) settling_ = incoming;
    if (!Rehear(frames)) return;
    // The highpass the AGC heard the programme through has run on it all along with the new settings, and stands
    // where the new path's stages stood still: where the old one's filter was off or elsewhere, the new one starts
    // from there, not from the old state.
    if (!CInputHighpass::SameFilter(outgoing_.highpass, settling_.highpass)) next_->path.TakeHighpass(rehearHighpass_);
    // The new path takes the AGC that has read the programme, and reads the rest of it again from where its stages
    // up to the six bands stood still, with the voice detector's state of then.
    next_->path.CarryUpToBands(outgoing_, settling_, &rehearing_);
    next_->path.SkipGlides();
    stage_ = Stage::RehearingBands;
}

void CChangingPath::EndRehearingBands(const CProcessingPath::Settings& incoming) noexcept {
    // An edit since moves the levellers on from where the new path stands, without reading again.
    if (CProcessingPath::Levellers::Differ(settling_, incoming)) next_->path.CarryUpToBands(settling_, incoming);
    next_->path.CarryAfterBands(outgoing_, incoming);
    StartSettling(incoming);
}

void CChangingPath::StartRehearing(const CProcessingPath::Settings& incoming) noexcept {
    // The spare's AGCs stand where the old sound's do now.
    next_->path.CarryAgcs(outgoing_, incoming, rehearing_);
    settleAgcGap_ = BandLanes::Ones();  // the reading carries the bands
    rehearHighpass_ = {};
    settling_ = incoming;
    next_->path.StartToneFxOver(outgoing_, incoming);
    rehearFrom_ = history_.Oldest();
    joinFrom_ = rehearTo_;
    // Where the history still reaches back to the first frame, the reading is all the programme there has been, which
    // the old sound's AGCs have already heard: carried from their state, a new AGC heard it twice and came in some
    // 4 dB over its own run a second after the start. It reads it from where its own run began.
    if (rehearFrom_ == 0) rehearing_.StartOver();
}

bool CChangingPath::Rehear(std::size_t frames) noexcept {
    CBlockBuffer<2> buffer;
    CInputHighpass::Meters unheard;
    for (std::int64_t share = 0; share < kRehearBlocks && rehearFrom_ < rehearTo_;) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(frames), rehearTo_ - rehearFrom_));
        // The block that reaches into the stretch before the end starts the front stages' reading, so that the AGC
        // reads the programme in the same blocks as it would with no fill.
        if (rehearFrom_ < joinFrom_ && rehearFrom_ + static_cast<std::int64_t>(count) > rehearTo_ - kJoinFrames) {
            joinFrom_ = rehearFrom_;
            joinLevellers_ = rehearing_;
            // The front stages take the new settings' crossover edges at once, as the new path does once it has read.
            next_->path.SkipGlides();
        }
        const bool filling = rehearFrom_ >= joinFrom_;
        share += filling ? kFillShares : 1;
        const StereoBlock past = buffer.First(count);
        const CProgrammeHistory::Verdicts verdicts = history_.Read(rehearFrom_, past);
        // The AGC on air hears the programme after the input highpass, which may take out much of the bass.
        rehearHighpass_.Process(past, settling_.highpass, unheard);
        rehearing_.Rehear(past, verdicts.standby, verdicts.voice, settling_);
        if (filling) next_->path.FillFront(past, verdicts.standby, verdicts.voice, settling_, joinLevellers_);
        rehearFrom_ += static_cast<std::int64_t>(count);
    }
    return rehearFrom_ == rehearTo_;
}

bool CChangingPath::RehearBands(std::size_t frames, CProcessingPath::Cues cues) noexcept {
    CBlockBuffer<2> buffer;
    for (std::int64_t block = 0; block < kRehearBandBlocks && rehearFrom_ < history_.Written(); ++block) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(frames), history_.Written() - rehearFrom_));
        const StereoBlock past = buffer.First(count);
        const CProgrammeHistory::Verdicts verdicts = history_.Read(rehearFrom_, past);
        cues.standby = verdicts.standby;
        // The AGC and the six bands hear each chunk with the verdict it had on air, as the AGC's reading does; the
        // voice detector reads the chunk from its own state, which the verdict handed to them leaves as it is.
        cues.voice = verdicts.voice;
        for (int part = 0; part < kBandParts; ++part) {
            next_->path.ProcessPart(past, cues, settling_, rehearMeters_, part);
        }
        rehearFrom_ += static_cast<std::int64_t>(count);
    }
    return rehearFrom_ == history_.Written();
}

std::int64_t CChangingPath::TailsLate() const noexcept {
    return split_ && inserts_.GetInsertMask(InsertPoint::BeforeClip) ? static_cast<std::int64_t>(aloneFrames_) : 0;
}

float CChangingPath::NewWeight(std::int64_t frame) const noexcept {
    if (stage_ != Stage::Fading || frame < fadeFrom_) return 0;
    if (frame >= fadeFrom_ + kFadeFrames) return 1;
    const double part = static_cast<double>(frame - fadeFrom_) / kFadeFrames;
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * part));
}

}  // namespace vantik::dsp
