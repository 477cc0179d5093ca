#include "dsp/frame/path_change.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "dsp/stages/settling_gains.h"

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

/// The new sound's gains start from the old sound's state. The levellers' slow gains, the AGCs' and the six-band
/// compressors', are carried over to where the new settings would hold them on the same programme
/// (`CProcessingPath::CarryGains`), and then move at their own rates: sped up instead, they followed what the settle
/// happened to hold, and a pause in it drove them to their highest, so that the new preset came in up to 19 dB loud
/// and stayed so for seconds. The bands' side limiter and cleaner follow the side against the mid from moment to
/// moment, and what they held for the old preset's bands may not fit the new one's: from a Vexmor preset into one in
/// mode TZ III with the six-band look-ahead, a tone in anti-phase came in 20 dB down and recovered at 50 dB/s. While
/// unheard they rise and fall at once instead. The look-ahead limiters are judged lane by lane as the settle goes on
/// (`SettleLimitersByLevel`).
void SettleSidesFast(CProcessingPath::Settings& settling) noexcept {
    const auto limitFast = [](auto& core) {
        ReleaseFast(core);
        AttackFast(core);
    };
    limitFast(settling.sixBands.sideLimiter);
    limitFast(settling.sixBands.sideCleaner);
}

/// The look-ahead limiters follow the peaks that come into them, and start from the old sound's state. Where the new
/// sound brings those peaks in at the level the old one does, or louder, a limiter keeps its own rates from there,
/// and comes down as the new preset's own run would: moved at 2000 dB/s instead, it followed whatever the settle held,
/// down to -20 dB on a word that the preset's own run met at -5, or up in a pause, and loads made just before the
/// words came back sank 9 to 10 dB under both presets' own runs or came in 4 to 15 dB over them; set lower by as much
/// as the peaks rose, loud music sank 10 to 13 dB in the fade. Where the new sound brings them in more than
/// `kLimiterMovedDb` quieter, a lane's gain stands that much above the old sound's, at most unity, while the new sound
/// settles unheard: at its own release from the old gain it held back what only the old sound asked for, and an
/// AGC's drive lowered 30 dB dipped 21 dB in the fade, against 17.5 for the programme's own step. Where the old
/// sound's limiter did not run it tells nothing: a six-band look-ahead that the old preset's mode left out stands at
/// unity, and at an attack of 50 dB/s would let the new sound in some 9 dB over its working level, into the clipper.
/// That one rises and falls at 2000 dB/s while unheard. Where the new sound brings the peaks in more than
/// `kLouderCarriedDb` louder, the clipper must not meet them: a bell of the parametric equaliser switched on over a
/// tone raised it 4 to 5 dB into the final limiter, which at its own attack had not come down by the fade and clicked,
/// 11 dB over the steady residue above 6 kHz. Such a lane falls at 2000 dB/s, but only down to the old gain lowered
/// by as much as the peaks rose, and from there at its own attack again, its fall slowed at once: left to fall fast
/// as far as the peaks asked, a limiter whose own run lets a word's peaks through to the clipper at a slow attack
/// went to -23 dB on the first word after a load, where the old one stood at -2, and the load sank 14 to 20 dB. The
/// fast fall is slowed so that it cannot pass the carried gain within a chunk: at chunk 256 a lane that read louder
/// for a single chunk fell 10 dB in it, and loads made 0.5 s after a pause sank up to 7 dB. Where the new sound
/// brings the peaks in more than `kLouderFastDb` louder, the old gain says nothing of where the new one must stand,
/// and the lane rises and falls at 2000 dB/s, as one that did not run.
constexpr float kLimiterMovedDb = 3;
constexpr float kLouderCarriedDb = 3;
constexpr float kLouderFastDb = 10;
constexpr float kLimiterSettleDbPerSecond = 2000;

template <class Core>
void SettleLimiter(typename Core::Settings& settling, const typename Core::Settings& own, const Core& old, Core& now,
                   std::uint32_t watch) noexcept {
    const auto& ownAttack = own.attack;
    using Levels = decltype(old.Gain());
    const auto nowLevel = now.Watched(watch);
    if (!nowLevel) return;  // not running, it has nothing to settle
    const auto oldLevel = old.Watched(watch);
    if (!oldLevel) {
        ReleaseFast(settling, kLimiterSettleDbPerSecond);
        AttackFast(settling, kLimiterSettleDbPerSecond);
        return;
    }
    // How much quieter the new sound brings the peaks in than the old one, lane by lane.
    const Levels quieter = *oldLevel / *nowLevel;
    const auto moved = Less(Levels::Constant(DbToLinear(kLimiterMovedDb)), quieter);
    if (moved.Any()) now.SetGain(moved, old.Gain() * quieter);
    const auto louder = Less(Levels::Constant(DbToLinear(kLouderFastDb)), Levels(1 / quieter));
    const Levels fastAttack = ownAttack.min(FallFactor(kLimiterSettleDbPerSecond));
    const auto someLouder = Less(quieter, Levels::Constant(DbToLinear(-kLouderCarriedDb)));
    const auto aboveCarried = Less(old.Gain() * quieter, now.Gain());
    // Fast, but never past the carried gain within the next chunk, as long as the last.
    const Levels reach = (old.Gain() * quieter / now.Gain()).pow(1.0F / static_cast<float>(now.Frames()));
    const Levels carriedAttack = Select(aboveCarried, fastAttack.max(reach.min(ownAttack)), ownAttack);
    settling.attack = Select(louder, fastAttack, Select(someLouder, carriedAttack, ownAttack));
    // A fall never slows by itself before it turns round, so one begun fast would go on past the carried gain.
    now.LimitFall(settling.attack);
    // Judged again each chunk, as the attack is: a lane louder for a moment rises at its own rate again after it.
    settling.release = Select(louder, own.release.max(RiseFactor(kLimiterSettleDbPerSecond)), own.release);
}

/// Asks the look-ahead limiters that `settings` run to keep the peaks that come into them under `watch`.
void WatchLimiters(CProcessingPath::Settings& settings, std::uint32_t watch) noexcept {
    settings.sixBands.lookahead.core.watch = watch;
    settings.finalLimiter.lookahead.core.watch = watch;
}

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
    pluginCorrelation_.fill(0);
    // The plug-ins' own delay is sought around the one they report, in the chain's frames; for plug-ins that report
    // none, from none on. The search can begin only once what they return comes from the settle.
    const std::size_t reported =
        split_ ? std::min<std::size_t>(static_cast<std::size_t>(inserts_.GetReportedDelay(InsertPoint::BeforeClip)) *
                                           kHostResampling.factor,
                                       kLongestPluginFrames)
               : 0;
    pluginBase_ = reported > kPluginLags / 2 ? reported - kPluginLags / 2 : 0;
    pluginFrom_ = std::max(kPluginMeasureFrom, static_cast<std::int64_t>(kInsertFrames + pluginBase_ + kPluginLags));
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

    // The lag is sought around the difference of the delays, however large: a look-ahead's new length moves the
    // delay by up to some 10 ms, and the holds glide over all of it, so that no programme is repeated or skipped.
    lag_ = DelayOf(incoming) - DelayOf(outgoing_);
    measureTo_ = std::max({kSettleFrames, std::abs(lag_) + kSearchFrames + kMeasureFrames,
                           kSettleFrames + pluginFrom_ - kPluginMeasureFrom});
    for (auto& sums : correlation_) sums.fill(0);
    // A later sound waits while the old one glides back to meet it; an earlier one is held back from the start, and
    // glides forward once it is alone.
    current_->hold.Aim(static_cast<float>(std::max<std::int64_t>(0, lag_)));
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
    beforeClip_.Process(block);
    current_->path.ProcessTail(block, cues, settings, meters);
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
        Glide(frame);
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
    for (const StereoFrame& frame : block) mixRing_.Step(frame, 0);
    beforeClip_.Process(block);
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
    SettleSidesFast(settling_);
}

void CChangingPath::SettleLimitersByLevel(const CProcessingPath::Settings& incoming) noexcept {
    SettleLimiter(settling_.sixBands.lookahead.core, incoming.sixBands.lookahead.core,
                  current_->path.BandLookaheadCore(), next_->path.BandLookaheadCore(), watch_);
    SettleLimiter(settling_.finalLimiter.lookahead.core, incoming.finalLimiter.lookahead.core,
                  current_->path.FinalLookaheadCore(), next_->path.FinalLookaheadCore(), watch_);
}

void CChangingPath::FindPluginDelay(ConstStereoBlock returned) noexcept {
    // While the new sound settles, the plug-ins are given the old one alone. What they return of a frame is met by
    // what they were given `kInsertFrames` and their own delay before; the delay that correlates best is taken, and
    // the new head's sound is held back as far from then on, so that it meets what they return in the fade. It
    // jumps there unheard, with the rest of the settle for the new tail to settle again.
    // The settle is longer by as much as the search begins later, so that the new tail has as long to settle again.
    const std::int64_t to = pluginFrom_ + kMeasureFrames;
    static_assert(kPluginMeasureFrom + kMeasureFrames + kFadeFrames < kSettleFrames);
    static_assert(kInsertFrames + kLongestPluginFrames + kPluginLags / 2 <
                  static_cast<std::size_t>(kPluginMeasureFrom) + kLongestPluginFrames + kPluginLags);
    static_assert(kInsertFrames + kLongestPluginFrames + kPluginLags + kMaxBlockFrames < CHold::kPluginRingFrames);
    const std::int64_t end = frame_ + static_cast<std::int64_t>(returned.size());
    if (stage_ != Stage::Settling || end <= pluginFrom_ || frame_ >= to) return;
    const auto before = static_cast<std::int64_t>(kInsertFrames + pluginBase_);
    for (std::int64_t frame = std::max(frame_, pluginFrom_); frame < std::min(end, to); ++frame) {
        const StereoFrame& out = returned[static_cast<std::size_t>(frame - frame_)];
        const std::int64_t newer = end - 1 - frame + before;
        for (std::size_t lag = 0; lag < kPluginLags; ++lag) {
            const StereoFrame& given = mixRing_.Past(newer + static_cast<std::int64_t>(lag));
            pluginCorrelation_[lag] += static_cast<double>(out[0]) * given[0] + static_cast<double>(out[1]) * given[1];
        }
    }
    if (end >= to) {
        const auto best = std::max_element(pluginCorrelation_.begin(), pluginCorrelation_.end());
        aloneFrames_ = kInsertFrames + pluginBase_ + static_cast<std::size_t>(best - pluginCorrelation_.begin());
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
            Glide(frame_ + static_cast<std::int64_t>(index));
        }
    };
    path.ProcessHead(block, cues, incoming, meters);
    if (split_) {
        release();
        beforeClip_.Process(block);
        path.ProcessTail(block, cues, incoming, meters);
        for (auto& frame : block) {
            frame = next_->tailRing.Step(frame, next_->tailHold.frames);
            next_->tailHold.Glide();
        }
    } else {
        beforeClip_.Process(block);  // it has nothing to run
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
        if (part == CProcessingPath::kHeadParts) beforeClip_.Process(block);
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
        next_->path.CarryGains(outgoing_, incoming);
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
    rehearHighpass_ = {};
    settling_ = incoming;
    rehearFrom_ = history_.Oldest();
}

bool CChangingPath::Rehear(std::size_t frames) noexcept {
    CBlockBuffer<2> buffer;
    CInputHighpass::Meters unheard;
    for (std::int64_t block = 0; block < kRehearBlocks && rehearFrom_ < rehearTo_; ++block) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(frames), rehearTo_ - rehearFrom_));
        const StereoBlock past = buffer.First(count);
        const CProgrammeHistory::Verdicts verdicts = history_.Read(rehearFrom_, past);
        // The AGC on air hears the programme after the input highpass, which may take out much of the bass.
        rehearHighpass_.Process(past, settling_.highpass, unheard);
        rehearing_.Rehear(past, verdicts.standby, verdicts.voice, settling_);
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

void CChangingPath::Correlate(ConstStereoBlock old, ConstStereoBlock next, std::int64_t from,
                              std::int64_t to) noexcept {
    // At a lag of L frames the new sound at a frame meets the old one of L frames before, or, for a negative L, the
    // old sound meets the new one of -L frames before. Each channel meets its own, so that a sound in anti-phase or
    // on one channel counts as fully as one in the middle. The lags lie side by side in the registers, and each
    // channel's sum at each lag runs over the frames in their order, apart from the other channel's; a product of two
    // floats is exact as a double. So the sums are the same however the frames come in chunks, and so is the lag.
    const auto lags = static_cast<std::int64_t>(kLags);
    const std::int64_t firstLater = std::clamp<std::int64_t>(kSearchFrames - lag_, 0, lags);
    const std::int64_t count = to - from;
    const auto at = [](std::int64_t index) { return static_cast<std::size_t>(index); };
    const auto addProducts = [](double factor, const double* terms, double* sums, std::int64_t length) {
        Eigen::Map<Eigen::ArrayXd>(sums, length) += factor * Eigen::Map<const Eigen::ArrayXd>(terms, length);
    };

    std::array<double, kMaxBlockFrames + kLags> other;
    for (const int channel : {0, 1}) {
        // A sound's sample, from this chunk or from the sound's ring.
        const auto sampleAt = [&](ConstStereoBlock chunk, const CHold& ring, std::int64_t frame) -> double {
            return (frame >= frame_ ? chunk[at(frame - frame_)] : ring.Past(frame_ - 1 - frame))[channel];
        };
        if (firstLater < lags) {
            // The old sound newest first, from the frame that the smallest of these lags meets at `to - 1`: the lags
            // run forward in it.
            const std::int64_t newest = to - 1 - (lag_ - kSearchFrames + firstLater);
            for (std::int64_t back = 0; back < count + lags - firstLater - 1; ++back) {
                other[at(back)] = sampleAt(old, current_->ring, newest - back);
            }
            for (std::int64_t frame = from; frame < to; ++frame) {
                addProducts(next[at(frame - frame_)][channel], &other[at(to - 1 - frame)],
                            &correlation_[at(channel)][at(firstLater)], lags - firstLater);
            }
        }
        if (firstLater > 0) {
            // The new sound oldest first, from the frame that the most negative lag meets at `from`.
            const std::int64_t oldest = from + lag_ - kSearchFrames;
            for (std::int64_t ahead = 0; ahead < count + firstLater - 1; ++ahead) {
                other[at(ahead)] = sampleAt(next, next_->ring, oldest + ahead);
            }
            for (std::int64_t frame = from; frame < to; ++frame) {
                addProducts(old[at(frame - frame_)][channel], &other[at(frame - from)],
                            correlation_[at(channel)].data(), firstLater);
            }
        }
    }
}

void CChangingPath::Align() noexcept {
    // Of lags that correlate alike, as all do over digital silence, the one nearest the delays' is taken: the
    // earliest would glide the holds away and back for nothing.
    // The two channels' sums are added only here, once, in the same order for every chunk size.
    const auto both = [&](std::int64_t at) {
        return correlation_[0][static_cast<std::size_t>(at)] + correlation_[1][static_cast<std::size_t>(at)];
    };
    std::int64_t best = kSearchFrames;
    for (std::int64_t at = 0; at < static_cast<std::int64_t>(kLags); ++at) {
        const double here = both(at);
        const double then = both(best);
        if (here > then || (here == then && std::abs(at - kSearchFrames) < std::abs(best - kSearchFrames))) best = at;
    }
    // Two sounds that have stayed the same sample for sample, with something to hear, meet as they stand. The sums
    // are not scaled by the power at each lag, so where a sound dies away over the search, its frames a period of its
    // highs before, louder, may match a shade better than the same frames do, and the holds would glide apart to a
    // copy of the sound that is no longer the same. Over silence the delays' lag stands, as above.
    const bool same = !departed_ && both(best) > 0;
    const std::int64_t lag = same ? 0 : lag_ - kSearchFrames + best;
    current_->hold.Aim(static_cast<float>(std::max<std::int64_t>(0, lag)));
    next_->hold.Aim(static_cast<float>(std::max<std::int64_t>(0, -lag)));
    stage_ = Stage::Aligning;
}

void CChangingPath::Glide(std::int64_t frame) noexcept {
    current_->hold.Glide();
    next_->hold.Glide();
    if (stage_ == Stage::Aligning && current_->hold.Standing() && next_->hold.Standing() &&
        current_->tailHold.Standing() && next_->tailHold.Standing()) {
        stage_ = Stage::Fading;
        fadeFrom_ = frame + 1;
    }
}

void CChangingPath::Glider::Aim(float to) noexcept {
    target = std::clamp(to, 0.0f, static_cast<float>(kLongestHoldFrames));
    step = std::max(1.0f / kGlideFrames, std::abs(target - frames) / kLongestGlideFrames);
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

CChangingPath::CHold::CHold(std::size_t ringFrames) : ring_(ringFrames, StereoFrame::Zero()), mask_(ringFrames - 1) {}

StereoFrame CChangingPath::CHold::Step(const StereoFrame& frame, float frames) noexcept {
    ring_[++newest_ & mask_] = frame;
    const auto whole = static_cast<std::size_t>(frames);
    const float part = frames - static_cast<float>(whole);
    const StereoFrame& later = ring_[(newest_ - whole) & mask_];
    const StereoFrame& earlier = ring_[(newest_ - whole - 1) & mask_];
    return later + part * (earlier - later);
}

const StereoFrame& CChangingPath::CHold::Past(std::int64_t frames) const noexcept {
    static_assert(kRingFrames > kLongestHoldFrames + 1);
    return ring_[(newest_ - static_cast<std::size_t>(frames)) & mask_];
}

}  // namespace vantik::dsp
