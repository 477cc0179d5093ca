#include "dsp/frame/path_change.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "dsp/frame/settle_limiters.h"

namespace vantik::dsp {
namespace {

/// The signal has not been limited yet before the clipper, and may lie well above full scale.
constexpr float kBeforeClipHeadroomDb = 20;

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
    const std::size_t reported = split_ ? ReportedFrames(inserts_, InsertPoint::BeforeClip) : 0;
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
    aloneUntil_ = 0;
    copied_ = 0;
    stage_ = Stage::Copying;
}

int CChangingPath::DelayOf(const CProcessingPath::Settings& settings) const noexcept {
    // The lag between two sounds lies within some tens of frames of the difference of their delays as heard: a final
    // look-ahead switched off at 10 ms moves the sound by its length, though the latency still counts it. Where the
    // paths are split, the two sounds share the heads, and `HoldTails` holds the tails.
    return split_ ? CProcessingPath::GetHeadDelay(settings) : CProcessingPath::GetDelay(settings);
}

void CChangingPath::HoldTails(const CProcessingPath::Settings& incoming) noexcept {
    // Both tails take the same signal, so their sounds lie apart by the difference of their delays alone, as heard: a
    // final look-ahead or clipper that is off holds nothing back. A later new tail waits while the old one glides
    // back to meet it; an earlier one is held back from the start.
    const int later = CProcessingPath::GetTailDelay(incoming) - CProcessingPath::GetTailDelay(outgoing_);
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
    // The carry counts what the AGCs pass into the six bands, but not what the stages between them and the bands
    // do: from a Vexmor preset into TZ, the lowest band came in 5.3 dB louder than counted. Both sounds' front stages
    // read the loudest stretch of the last seconds, over the settle's first part, which the new sound spends unheard
    // in any case, and the new bands are carried by what they read before the lag is sought. Read from the settle's
    // own programme, a pause said nothing; waited for on fresh programme, the load came later.
    current_->path.TakeFront(frontReaders_[0]);
    next_->path.TakeFront(frontReaders_[1]);
    frontCountFrom_ = history_.LoudestFrom(kFrontReadFrames, kFrontSearchFrames);
    frontFrom_ = std::max(history_.Oldest(), frontCountFrom_ - kFrontRunInFrames);
    frontTo_ = std::min(frontCountFrom_ + kFrontReadFrames, history_.Written());
    // Light bands carried into heavy ones say nothing of the louder words before the last, which the heavy law would
    // still hold: from a Vexmor preset into TZ, four bands came in 2 to 6 dB above their own run in a pause. The new
    // bands' own law follows the last stretch before the load, from unity, and they stand no higher than that leaves
    // them: their own run stood at unity or under when that stretch began.
    next_->path.TakeFront(frontReaders_[2]);
    next_->path.ReadBandAttack(frontReaders_[2], settling_);
    attackTo_ = history_.Written();
    // Tone effects switched back on lift some bands by up to 10 dB, and each threshold moves with its band's distance
    // from the mean of all: the new bands' balance, which went on from the old one's, holds the effects' lift only of
    // what it hears from now on. It is carried by how much louder the new front stages pass the last stretch than the
    // old ones, as the balance weighs it, read by the old front stages beside the new ones there.
    balanceToCarry_ = BalanceMoves(settling_);
    if (balanceToCarry_) {
        current_->path.TakeFront(frontReaders_[3]);
        balanceOffFrames_ = current_->path.ToneFxOffFrames();
    }
    settleBalance_ = next_->path.BandBalanceLevels();
    // The new bands hear the new front stages from now on, on the settle's programme, and move towards what the
    // reading will count by as much as that programme asks.
    settleBandGap_ = next_->path.BandGains() / current_->path.BandGains();
    // Bands that have read all the programme there has been from their first frame stand within some 0.3 dB of their
    // own run, their filters going on from the state the copy gave them: carried by the front stages' gap or held to
    // an attack reading, they would only leave it.
    // So do bands that read the end of the history through the new front stages.
    if (bandsFromTheStart_ || bandsRead_) frontFrom_ = frontTo_;
    // With no history to read, as at the start, the bands take the AGC's gap at once.
    if (frontCountFrom_ >= frontTo_ && !bandsFromTheStart_ && !bandsRead_) {
        frontFrom_ = frontTo_;
        next_->path.CarryBands(settling_, std::exchange(settleAgcGap_, BandLanes::Ones()), BandLanes::Ones());
    }

    // The lag is sought around the difference of the delays, however large: a look-ahead's new length moves the
    // delay by up to some 10 ms, and the holds glide over all of it, so that no programme is repeated or skipped.
    lag_ = DelayOf(incoming) - DelayOf(outgoing_);
    searchFrom_ = lag_ >= 0 ? lag_ - kSearchTowardFrames : lag_ - kSearchFrames;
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
    stage_ = frontFrom_ < frontTo_ ? Stage::ReadingFronts : Stage::Settling;
}

void CChangingPath::Process(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& settings,
                            CProcessingPath::Meters& meters) noexcept {
    if (stage_ == Stage::Held && !holdQueued_) {
        // Let go after the bypass switch held it.
        BeginNow(*waiting_);
        waiting_.reset();
    }
    // Held, the sound on air goes on with the settings that the change before ended on.
    const CProcessingPath::Settings& incoming = waiting_ ? *waiting_ : settings;
    history_.Write(block, cues.standby);
    switch (stage_) {
        case Stage::Steady:
        case Stage::Held:
            ProcessCurrent(block, cues, incoming, meters);
            break;
        case Stage::Copying:
        case Stage::Rehearing:
        case Stage::RehearingBands:
            ProcessWhileCopying(block, cues, incoming, meters);
            break;
        case Stage::ReadingFronts:
        case Stage::Settling:
        case Stage::Aligning:
        case Stage::Fading:
            ProcessBoth(block, cues, incoming, meters);
            break;
        case Stage::Releasing:
        case Stage::Returning:  // its holds stand at nothing
            ProcessReleasing(block, cues, incoming, meters);
            break;
    }
    // The AGC on air heard this chunk with the verdict its mono detector gave it now.
    history_.Judge(meters.monoDetect.mono);
    beforeOutput_.Process(block);
    if (stage_ == Stage::Releasing && next_->hold.frames == 0 && next_->tailHold.frames == 0) {
        // Plug-ins before the output still return what came before for as long as they delay it, and a bypass switch
        // asked for during the change seeks its lag and fades on what comes out of them: past a plug-in 83 ms late,
        // the bursts went out 3.2 dB under both states alone. Counted from the end of the fade, not of the holds'
        // glide, a load to a sound 9.5 ms earlier went out 3.3 dB under past one only 10 ms late.
        aloneUntil_ = frame_ + static_cast<std::int64_t>(BeforeOutputLate());
        stage_ = Stage::Returning;
    }
    if (stage_ == Stage::Returning && frame_ >= aloneUntil_) {
        // The new sound stands alone and unheld, and is all that comes out: it is the one on air. A change that
        // waits begins at once, unless the bypass switch holds it back.
        std::swap(current_, next_);
        stage_ = waiting_ ? Stage::Held : Stage::Steady;
        if (stage_ == Stage::Held && !holdQueued_) {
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

void CChangingPath::ProcessBoth(StereoBlock block, CProcessingPath::Cues cues,
                                const CProcessingPath::Settings& incoming, CProcessingPath::Meters& meters) noexcept {
    // The lag is sought over the settle's end, once the new stages have settled; by then the rings hold the frames
    // of every lag sought.
    static_assert(kSearchFrames + kSearchTowardFrames + kMeasureFrames <= kSettleFrames);
    CBlockBuffer<2> freshBuffer;
    const auto fresh = freshBuffer.CopyOf(block);
    const bool heard = stage_ == Stage::Fading;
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
    if (stage_ == Stage::ReadingFronts && ReadFronts(block.size())) {
        CarryBandsByFrontGap();
        next_->path.HoldBandsToAttack(frontReaders_[2], outgoing_, settling_,
                                      static_cast<int>(history_.Written() - attackTo_));
        if (readFromTheStart_) {
            next_->path.TakeBandAttack(startReader_, outgoing_, settling_,
                                       static_cast<int>(history_.Written() - attackTo_));
        }
        stage_ = Stage::Settling;
    }
    // The lag is sought over the settle's last frames whether the front stages have read by then or not; at every
    // chunk size a host may pass they have (`ReadFronts`).
    const std::int64_t measureFrom = std::max(frame_, measureTo_ - kMeasureFrames);
    if (Settles() && measureFrom < std::min(end, measureTo_)) {
        Correlate(block, fresh, measureFrom, std::min(end, measureTo_));
    }
    std::array<float, kMaxBlockFrames> weights;
    for (std::size_t index = 0; index < block.size(); ++index) {
        const std::int64_t frame = frame_ + static_cast<std::int64_t>(index);
        const StereoFrame old = current_->ring.Step(block[index], current_->hold.frames);
        const StereoFrame now = next_->ring.Step(fresh[index], next_->hold.frames);
        if (Settles() && frame + 1 >= measureTo_) Align();
        weights[index] = NewWeight(frame);
        block[index] = old + weights[index] * (now - old);
        fresh[index] = now;
        GlideHolds();
    }
    // The tails' holds glide only in `ProcessTails`, after this, and a hold that stands stays standing: so the holds
    // came to stand aligned in this chunk if they stand now. The fade begins with the next chunk: this one ran
    // unheard, on the settle's rates.
    const bool aligned = stage_ == Stage::Aligning && HoldsStand();
    if (split_) ProcessTails(block, fresh, std::span(weights).first(block.size()), cues, incoming, heard, meters);
    // Limiters that have read all the programme again with the whole new path stand where their own run does: set
    // by the peaks' level against the old sound's, they would only leave it.
    if (!heard && departed_ && !wholeFromTheStart_) {
        SettleLimitersByLevel(incoming);
        // On a load soon after the start, the bands' look-ahead lifted at the end of the bands' reading stays lifted
        // through the settle, where the old lanes let go (`LiftBandLookahead`): judged by level, a quiet settle
        // pulled it back down to the old depth.
        if (readFromTheStart_ && !bandsFromTheStart_ && !bandsRead_) {
            next_->path.LiftBandLookahead(current_->path, outgoing_.sixBands.lookahead.core.release);
        }
        // A rise or fall never slows by itself before it turns round, so one begun at the settle's pace would run on
        // at it once heard: from the next chunk on, each lane moves at most at the new settings' own rates.
        if (aligned) LimitLookaheadSteps(incoming);
    }
    if (aligned) {
        stage_ = Stage::Fading;
        fadeFrom_ = end;
    }
    frame_ = end;
    // Where neither sound reaches the output, as while the chain rests in full bypass, there is nothing to fade and no
    // lag to meet: once the new bands have what the settle reads for them, the new sound stands alone at once, and a
    // switch back on, which waits for the change to end, waits no longer. The bypass fade gives it its own time to
    // come in and meets it where it lies. Settled and faded in full, a switch back on in the reading came a third of a
    // second later.
    // Where the paths are split the plug-ins hear the heads' crossfade and keep what they heard, so that road stays.
    if (stage_ == Stage::Settling && !cues.heard && !split_) {
        StandAloneUnheard(incoming, meters);
        return;
    }
    if (stage_ == Stage::Fading && frame_ >= fadeFrom_ + kFadeFrames + TailsLate()) {
        // The new sound alone is heard from now on, and glides off its holds.
        next_->hold.Aim(0);
        next_->tailHold.Aim(0);
        pausePeak_ = history_.PeakSince(history_.Written() - kPauseReachFrames) * DbToLinear(-kPauseUnderDb);
        meters = nextMeters_;
        stage_ = Stage::Releasing;
    }
}

void CChangingPath::StandAloneUnheard(const CProcessingPath::Settings& incoming,
                                      CProcessingPath::Meters& meters) noexcept {
    // Look-ahead lanes that the settle set moving at its own pace go on at most at the new settings' rates, as after
    // a fade.
    if (departed_ && !wholeFromTheStart_) LimitLookaheadSteps(incoming);
    // Unheard, its hold may jump off: the path on air is held back by nothing.
    next_->hold.Set(0);
    next_->tailHold.Set(0);
    // Plug-ins before the output still hold the old sound for as long as they say they delay it, and a switch back on,
    // which waits for the change to end, would seek its lag and fade in on that: past a plug-in 167 ms late, the
    // bursts came in 3.4 dB under both states alone. The change ends once the new sound comes out of them.
    meters = nextMeters_;
    stage_ = Stage::Releasing;
}

std::size_t CChangingPath::BeforeOutputLate() const noexcept {
    // One that only listens holds nothing back.
    if (!inserts_.GetInsertMask(InsertPoint::BeforeOutput)) return 0;
    // One that says nothing of its delay may hold back as much as the longest, and nothing here seeks how much: the
    // switch seeks it only once asked, on what they return. Held only to the plug-ins' own chunk, the change ended
    // while one 83 ms late still returned the fade, and a switch out asked in it met the wrong sound, 24.5 dB under.
    const std::size_t reported = ReportedFrames(inserts_, InsertPoint::BeforeOutput);
    return kInsertFrames + (reported ? reported : kLongestPluginFrames);
}

void CChangingPath::LimitLookaheadSteps(const CProcessingPath::Settings& incoming) noexcept {
    next_->path.BandLookaheadCore().LimitSteps(incoming.sixBands.lookahead.core);
    next_->path.FinalLookaheadCore().LimitSteps(incoming.finalLimiter.lookahead.core);
}

void CChangingPath::Depart(ConstStereoBlock old, ConstStereoBlock next) noexcept {
    const auto same = [](const StereoFrame& a, const StereoFrame& b) { return (a == b).all(); };
    if (departed_ || std::equal(old.begin(), old.end(), next.begin(), same)) return;
    departed_ = true;
    SettleSidesFast(outgoing_, settling_);
}

void CChangingPath::SettleLimitersByLevel(const CProcessingPath::Settings& incoming) noexcept {
    SettleLookaheadLimiters(settling_, incoming, outgoing_, current_->path, next_->path, watch_, split_);
}

void CChangingPath::ProcessReleasing(StereoBlock block, CProcessingPath::Cues cues,
                                     const CProcessingPath::Settings& incoming,
                                     CProcessingPath::Meters& meters) noexcept {
    // The hold stands where the two sounds met: at the heads' end where the paths are split, else at the path's.
    CProcessingPath& path = next_->path;
    // The frames the hold passes over in this chunk came in up to the delay to where it stands and the hold before.
    const std::int64_t passedFrom = history_.Written() - static_cast<std::int64_t>(block.size()) - DelayOf(incoming) -
                                    static_cast<std::int64_t>(std::ceil(next_->hold.frames));
    const float step = history_.PeakSince(passedFrom) < pausePeak_
                           ? std::max(next_->hold.step, 1.0f / static_cast<float>(kPauseGlideFrames))
                           : next_->hold.step;
    const auto release = [&] {
        for (std::size_t index = 0; index < block.size(); ++index) {
            block[index] = next_->ring.Step(block[index], next_->hold.frames);
            next_->hold.Glide(step);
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
    // Heard only once processing comes back, long after the load, the new bands carry the old ones' past further.
    resting_ = !cues.processing;
    // A whole copy costs as much as several chunks through the path, so it is spread over as many. A part that the
    // spare has taken on runs along with the one on air, on the same signal and settings, so that it keeps standing
    // where that one does, and the new sound starts from the state of the last of these chunks, as if all of it
    // had been copied then.
    const auto taken = std::span(kCopyOrder).first(static_cast<std::size_t>(copied_));
    for (int part = 0; part < CProcessingPath::kParts; ++part) {
        // The plug-ins there run once, on the sound on air; a tail that runs along takes what they return.
        if (part == CProcessingPath::kHeadParts) RunBeforeClip(block);
        CBlockBuffer<2> sameBuffer;
        // Once the new AGC reads the programme again, the stages up to the six bands read it after it instead, and
        // those after the bands too where the whole path reads it all again from the start.
        const bool along = std::ranges::find(taken, part) != taken.end() &&
                           (stage_ == Stage::Copying || (part >= kBandParts && !wholeFromTheStart_));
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
    bandsFromTheStart_ = wholeFromTheStart_ = readFromTheStart_ = bandsRead_ = false;
    if (history_.Oldest() == 0 && history_.Written() <= kShortProgrammeFrames) {
        StartOverUpToBands(incoming);
        return;
    }
    // The AGC hears the programme through the input highpass, so a new one reads it otherwise too, even where the
    // AGC's own settings stay: carried from the old state, a highpass moved alone came in up to 8 dB loud in a pause.
    if (!CProcessingPath::Levellers::Differ(outgoing_, incoming) &&
        CInputHighpass::SameFilter(outgoing_.highpass, incoming.highpass)) {
        // Their filters still hold the old sound for some 20 ms, and a switched AGC fades for as long: the bands,
        // carried by the new AGC's gap at once, met the old sound in that time, 11.8 dB hotter where the AGC was
        // switched off in TZ, and pressed 3.5 dB too deep for seconds. They are carried by it with the front
        // stages' gap, less what they have moved towards it since.
        settleAgcGap_ = next_->path.CarryUpToBands(outgoing_, incoming, nullptr, true, resting_);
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

std::int64_t CChangingPath::TailsLate() const noexcept {
    return split_ && inserts_.GetInsertMask(InsertPoint::BeforeClip) ? static_cast<std::int64_t>(aloneFrames_) : 0;
}

float CChangingPath::NewWeight(std::int64_t frame) const noexcept {
    // The tails fade later than the heads (`TailsLate`), and stand on the old sound until their fade begins.
    if (stage_ != Stage::Fading || frame < fadeFrom_) return 0;
    if (frame >= fadeFrom_ + kFadeFrames) return 1;
    const double part = static_cast<double>(frame - fadeFrom_) / kFadeFrames;
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * part));
}

}  // namespace vantik::dsp
