#include "dsp/frame/stage_chain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/product.h"
#include "dsp/filters/iir_cascade.h"
#include "dsp/frame/sample_guards.h"
#include "dsp/frame/smooth_change.h"
#include "params/model.h"
#include "platform/float_mode_guard.h"

namespace vantik::dsp {
namespace {

constexpr int kOversampling = kHostResampling.factor;
/// The history a new AGC reads keeps its verdicts per stretch and scales each stretch to its own peak, so each chunk
/// the chain may be given must fill whole stretches at the chain's rate.
constexpr bool FillsWholeStretches(const auto& chunkSizes) {
    return std::ranges::all_of(chunkSizes, [](auto frames) {
        return static_cast<std::int64_t>(frames) * kOversampling % CProgrammeHistory::kStretchFrames == 0;
    });
}
static_assert(FillsWholeStretches(kChunkSizes) && FillsWholeStretches(kPossibleChunkFrames));
/// How long a stage that takes a value at once needs to settle on it, in the chain's frames: the steps made within
/// this time add up, while a knob turned at a hand's speed moves less in it than a step may. A drag sent 60 times a
/// second, each step a third of the bound, makes two steps in it, however its steps fall on the blocks.
constexpr std::uint64_t kAtOnceSettleFrames = kChainRateHz * 30 / 1000;

PresetRecord FittedToMode(PresetRecord preset) {
    SetupVu offered;
    ApplyPresetMode(preset, offered);
    return preset;
}

}  // namespace

CStageChain::CStageChain(const ChainOptions& options, ParameterModel& model, CInsertHost& inserts)
    : options_(options),
      timing_{options.framesPerChunk * kOversampling},
      model_(model),
      inserts_(inserts),
      staged_(SourceOf(FittedToMode(model.preset))),
      taken_(staged_),
      recentSteps_{Stamped{staged_, 0}},
      settings_(Prepare(staged_.preset)),
      latency_(LatencyOf(settings_.Staged())),
      beforeInput_(inserts, InsertPoint::BeforeInput),
      afterInput_(inserts, InsertPoint::Input),
      path_(inserts),
      atOutput_(inserts, InsertPoint::Output),
      delay_(timing_, !options.fileMode) {}

void CStageChain::Process(const float* input, float* output) noexcept {
    CBlockBuffer<2> buffer;
    const auto chunk = buffer.First(options_.framesPerChunk);
    std::memcpy(Samples(chunk).data(), input, chunk.size_bytes());
    ProcessOversampled(chunk);
    std::memcpy(output, Samples(chunk).data(), chunk.size_bytes());
}

void CStageChain::ProcessPlanar(const float* const* input, float* const* output) noexcept {
    CBlockBuffer<2> buffer;
    const auto chunk = buffer.First(options_.framesPerChunk);
    for (std::size_t frame = 0; frame < chunk.size(); ++frame) {
        chunk[frame] = {input[0][frame], input[1][frame]};
    }
    ProcessOversampled(chunk);
    for (std::size_t frame = 0; frame < chunk.size(); ++frame) {
        output[0][frame] = chunk[frame][0];
        output[1][frame] = chunk[frame][1];
    }
}

void CStageChain::ProcessOversampled(StereoBlock chunk) noexcept {
    const platform::CFloatModeGuard floatMode;
    CBlockBuffer<2> buffer;
    const auto block = buffer.First(timing_.frames);
    // Checked before the interpolator, whose history would carry a wild sample into the blocks that follow.
    SilenceIfInvalid(chunk, inserts_.InvalidInput());
    interpolator_.Process(chunk, block);
    ProcessChain(block, settings_.Take([this](const Settings& outgoing, const Settings& incoming) noexcept {
        Arrive(outgoing, incoming);
    }));
    decimator_.Process(block, chunk);
    Clip(chunk, kOutputCeiling);
    PublishMeters();
    started_.store(true, std::memory_order_relaxed);
    // Only this thread writes it, so a plain add does, without a locked one.
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    heardFrames_.store(heardFrames_.load(std::memory_order_relaxed) + timing_.frames, std::memory_order_relaxed);
}

void CStageChain::Arrive(const Settings& outgoing, const Settings& incoming) noexcept {
    if (soundWaits_) return;  // what comes meanwhile comes with the waiting sound
    // In full bypass the path is not heard, so there is nothing to fade, nor to glide: the crossovers' edges would
    // still be on their way when the path is heard again, and the switch back would meet it at a lag that moves.
    if (bypass_.IsBypassed()) {
        if (incoming.newSounds != outgoing.newSounds) ComeAtRest(outgoing);
        path_.SkipGlides();
    } else if (incoming.newSounds != outgoing.newSounds && started_.load(std::memory_order_relaxed)) {
        // The bypass switch's fade holds the unprocessed signal where it met the sound it fades from, and a new sound
        // at another lag would cancel against it: a new sound waits for the switch to rest, as a switch waits for a
        // change to end. Once the switch has waited for one change, it waits for no other: a new sound then waits
        // for it too.
        if (bypass_.IsFading() || (switchWaited_ && bypass_.IsSwitching(incoming.operate))) {
            soundWaits_ = true;
            waitingFrom_ = outgoing.path;
            waitingHeard_ = HeardOf(outgoing);
        } else {
            BeginChange(outgoing, outgoing.path);
        }
    }
}

const CProcessingPath::Settings& CStageChain::PathSettings(const Settings& settings) noexcept {
    if (soundWaits_ && !bypass_.IsFading() && !(switchWaited_ && bypass_.IsSwitching(settings.operate))) {
        soundWaits_ = false;
        path_.Begin(waitingFrom_);
    }
    if (soundWaits_) return waitingFrom_;
    // Once processing is wanted again the settings heard and those of a running path are the same.
    if (!bypass_.IsBypassed()) return settings.path;
    // At rest in full bypass the stages run on, unheard, so that they come back where they would stand had they run
    // all along, whatever was edited meanwhile. Switched off by the settings staged at rest, they stood where they
    // went to rest and caught up at their fast rate once processing came back, where a pause drove them to the gains
    // it asked for: an edit nobody hears changed how processing came back, by up to 2 dB for seconds.
    return settings.running;
}

void CStageChain::ComeAtRest(const Settings& outgoing) noexcept {
    // A new preset comes in where it would stand on this programme, as one loaded on air. Left at the old preset's
    // gains, the levellers moved to the new one's level at its own slow rates once processing was switched back on,
    // up to 14 dB loud or 16 dB quiet for seconds on speech; carried at once from the gains the stages, off at rest,
    // had stopped at, they came back up to 11 dB over its own run for the first second, until a loud word drove them
    // down. So the new sound takes over as on air, its AGC reading the last seconds again, unheard, and then runs
    // unheard on the settings of a running path until processing comes back: it stands where it would had it run
    // all along. A switch back on meanwhile waits for the change to end, as it does after a load on air.
    BeginChange(outgoing, outgoing.running);
}

void CStageChain::BeginChange(const Settings& outgoing, const CProcessingPath::Settings& from) noexcept {
    // A change that waits for the one in progress begins as soon as that one ends, within the same block, and then
    // the first one's new sound is heard: what it is heard with is kept until then.
    if (path_.IsChanging() && !path_.HasQueued()) queuedHeard_ = HeardOf(outgoing);
    path_.Begin(from);
}

void CStageChain::ProcessChain(StereoBlock block, const Settings& settings) noexcept {
    SilenceIfInvalid(block,
                     inserts_.InvalidInput());  // the interpolator may overshoot a chunk of samples near the limit
    beforeInput_.Process(block);
    input_.Process(block, settings.input, meters_.input);
    afterInput_.Process(block);
    const bool standby = meters_.input.standby;

    // The unprocessed signal is held back as far as the path holds the processed one, so that the two meet.
    bypass_.Hold(block);
    const bool queued = path_.HasQueued();
    const bool inProgress = path_.InProgress();
    // A switch asked for waits for the change in progress, or for one begun while it waits, and for none after it:
    // begun as the one before ended, each put off the fade by its own length, and new sounds that kept coming faster
    // than a change ends kept the switch from ever being made.
    path_.HoldQueued(bypass_.IsSwitching(settings.operate));
    path_.Process(block,
                  {.standby = standby,
                   .processing = !bypass_.IsBypassed(),
                   .loudnessGain = meters_.loudnessControl.gain,
                   .heard = bypass_.IsProcessedHeard()},
                  PathSettings(settings), meters_.path);
    // A change held back by the switch has not begun: the sound heard is still the one the change before ended on.
    // Nor has a new sound that waits for the switch: the path plays on the one before it, and the switch meets that.
    const bool held = path_.Where() == ChangeStage::Held;
    const Heard& heard = held ? queuedHeard_ : soundWaits_ ? waitingHeard_ : HeardOf(settings);
    const int heardLatency = heard.pathLatency;
    const int heardDelay = heard.pathDelay;
    // The two conversions hold the signal back by an odd number of the chain's frames, half a host frame short of
    // what they count for in the latency. Where the path's and the delay's frames leave the whole a half frame off,
    // the unprocessed signal is held a frame longer, so that at rest it stands exactly at the latency reported.
    const int pathFrames = heardLatency + kOversampling * path_.GetInsertLatency() +
                           (heardLatency + CDiversityDelay::GetLatency(settings.delay) + 1) % kOversampling;
    // Plug-ins inside the path hold the processed signal back by as much as they say, on top of the path's own delay,
    // so the unprocessed one is held back as far to meet it in a fade, and at rest stands where the processed one
    // would. The latency reported leaves them out, in both states alike.
    // Where one says nothing, its delay is sought before each fade, from none, or the few frames the processed signal
    // may lie earlier than the hold, to what the others leave of the longest.
    std::size_t pluginFrames = 0;
    bool unreported = false;
    for (const InsertPoint point : {InsertPoint::BeforeClip, InsertPoint::BeforeOutput}) {
        if (!inserts_.GetInsertMask(point)) continue;
        const std::size_t reported = CChangingPath::ReportedFrames(inserts_, point);
        pluginFrames = std::min(pluginFrames + reported, kLongestPluginFrames);
        unreported = unreported || !reported;
    }
    const std::size_t seekFrames = unreported ? kLongestPluginFrames - pluginFrames : 0;
    // A six-band look-ahead that the mode leaves out, and the final limiter's look-ahead and clipper where they are
    // off, count in the latency, and so in the hold at rest, but hold the processed signal back by nothing: a fade
    // meets the processed signal where it is, up to some 21 ms earlier, and the hold glides there and back while the
    // unprocessed signal is heard alone.
    const int meetFrames = pathFrames - (heardLatency - heardDelay);
    // The path's delay is that of the new sound, which during a change is not yet the one heard.
    bypass_.ProcessHeld(settings.operate, block,
                        {.rest = static_cast<std::size_t>(pathFrames) + pluginFrames,
                         .meet = static_cast<std::size_t>(meetFrames) + pluginFrames},
                        path_.InProgress(), seekFrames);
    switchWaited_ = bypass_.IsSwitching(settings.operate) && (switchWaited_ || (inProgress && !path_.InProgress()));
    processing_.store(!bypass_.IsBypassed(), std::memory_order_relaxed);
    // The report is written once a chunk at most, so that a host reading it from another thread never sees a value
    // that stood only part way through the chunk.
    const Latency reported = latency_.load(std::memory_order_relaxed);
    Latency latency = reported;
    if (!path_.IsChanging() && !soundWaits_) {
        latency = FollowHeard(HeardOf(settings), settings);
    } else if (queued && (!path_.HasQueued() || (inProgress && !path_.InProgress()))) {
        // The change ended, and the one that waited began or is held back by the switch: the first's new sound is
        // heard now.
        latency = FollowHeard(queuedHeard_, settings);
    }
    // At rest the unprocessed signal is what is heard, and it glides to a new sound's delay at once while the change
    // runs on unheard: left to the change's end, the report gave the old sound's delay for a third of a second after
    // the glide had reached the new one. A switch into full bypass alone moves nothing here, as the hold's glide back
    // from the lag a fade met at is no change of delay that the report counts.
    // A change at rest may end before that glide does, and the report goes on following it until then.
    heldAtRest_ = bypass_.IsBypassed() && (path_.IsChanging() || heldAtRest_);
    if (heldAtRest_) {
        latency = HeldAtRest(reported, settings);
        heldAtRest_ = path_.IsChanging() || latency.path != settings.pathLatency;
    }
    if (latency != reported) latency_.store(latency, std::memory_order_relaxed);

    meters_.output.Process(block, settings.output);
    loudnessControl_.Process(block, standby, !bypass_.IsBypassed(), settings.loudnessControl, meters_.loudnessControl);
    atOutput_.Process(block);
    delay_.Process(block, settings.delay);
    ClipOutput(block);
}

void CStageChain::PublishMeters() noexcept {
    published_.TryPublish([this](Published& published) {
        published.meters = meters_;
        published.inputLoudness.Follow(input_.LufsMeter());
        published.outputLoudness.Follow(loudnessControl_.LufsMeter());
    });
}

void CStageChain::UpdateSettings(Change change) {
    ApplyPresetMode(model_.preset, model_.vu.setup);
    Source source = SourceOf(model_.preset);
    // Edits staged before the audio thread takes any of them reach the stages as one step, from the settings it last
    // took: each is judged against those, so that a burst of small steps is heard as the large one it makes. The
    // audio thread may not take the last one until this one is staged, or it would step from that one to this
    // unjudged; it takes them a chunk later instead.
    auto held = settings_.Hold();
    if (settings_.Taken()) taken_ = staged_;
    const Source& from = taken_;
    // A value that its stage takes at once is judged from where it stood a settle time ago as well, so that a run of
    // steps, each within its bound, that comes faster than the stage settles is heard as the one move it makes.
    const std::uint64_t now = heardFrames_.load(std::memory_order_relaxed);
    // A preset loaded onto the one on air, by whatever road, leaves the sound alone: a crossfade between two paths
    // on the same settings would only disturb the gains of the new one while it settles. Station values that came
    // with it, as a `set` may carry, are an edit of their own and reach the sound as they would alone; taken for a
    // new sound, they waited for the crossfade to end, full bypass and the output gain among them.
    if (change == Change::NewSound && !PresetDiffers(source.preset, from.preset)) change = Change::Edit;
    // What the stages cannot follow by themselves comes in as a new sound, through the fade from the old one.
    DropSettledSteps(now);
    if (!JudgeSources(from, source).follows || !JudgeSources(recentSteps_[0].source, source).followsAtOnce) {
        change = Change::NewSound;
    }
    if (change == Change::NewSound) {
        recentSteps_[0] = {source, now};  // the new sound starts on these
        recentCount_ = 1;
    } else if (JudgeSources(recentSteps_[recentCount_ - 1].source, source).atOnceMoved) {
        NoteStraightStep(source, now);
    }
    if (change == Change::NewSound) ++newSounds_;
    Settings settings = Prepare(model_.preset);
    staged_ = std::move(source);
    settings_.Stage(settings, held);
    held.unlock();
    // Before the audio runs, nothing is heard yet and the new settings are the first it will run with.
    if (!started_.load(std::memory_order_relaxed)) latency_ = LatencyOf(settings);
    NoteLookaheads();
}

ChangeJudgement CStageChain::JudgeSources(const Source& from, const Source& to) {
    return JudgeChange(from.preset, to.preset).And(JudgeChange(from.station, to.station));
}

void CStageChain::DropSettledSteps(std::uint64_t now) {
    // The newest step staged a settle time ago stands for all before it. The last one staged counts only once the
    // audio thread has taken it: until then it has not been heard at all.
    while (recentCount_ > 1 && now - recentSteps_[1].at >= kAtOnceSettleFrames &&
           (recentCount_ > 2 || settings_.Taken())) {
        std::move(recentSteps_.begin() + 1, recentSteps_.begin() + recentCount_, recentSteps_.begin());
        --recentCount_;
    }
}

void CStageChain::NoteStraightStep(const Source& source, std::uint64_t now) {
    // A step staged before the audio ran on replaces the one it follows, which was never heard. So does a step that
    // finds the record full, hundreds of steps a second: what stood in between is then judged from further back,
    // which can only send more of the run through the fade.
    Stamped& newest = recentSteps_[recentCount_ - 1];
    if (recentCount_ > 1 && (newest.at == now || recentCount_ == kRecentSteps)) {
        newest = {source, now};
    } else {
        recentSteps_[recentCount_++] = {source, now};
    }
}

CStageChain::Heard CStageChain::HeardOf(const Settings& settings) noexcept {
    // A look-ahead whose stage does not run never takes on a new length.
    const auto& band = settings.path.sixBands.lookahead;
    const auto& final = settings.path.finalLimiter.lookahead;
    return {.pathLatency = settings.pathLatency,
            .pathDelay = settings.pathDelay,
            .lookaheads = {.band = band.on ? static_cast<std::uint32_t>(band.core.delayFrames) : 0,
                           .final = final.on ? static_cast<std::uint32_t>(final.core.delayFrames) : 0}};
}

CStageChain::Latency CStageChain::FollowHeard(const Heard& heard, const Settings& settings) noexcept {
    static_assert(std::atomic<Latency>::is_always_lock_free && std::atomic<Lookaheads>::is_always_lock_free);
    if (lookaheads_.load(std::memory_order_relaxed) != heard.lookaheads) {
        lookaheads_.store(heard.lookaheads, std::memory_order_relaxed);
    }
    return {heard.pathLatency, CDiversityDelay::GetLatency(settings.delay)};
}

CStageChain::Latency CStageChain::HeldAtRest(const Latency& from, const Settings& settings) const noexcept {
    // The hold rests at the new sound's latency, with the half frame and the plug-ins inside the path that the report
    // leaves out, but for what it has still to glide; in whole host frames, to the nearest. The report moves only
    // between the latency it gave and the new sound's, and never back: the hold may still stand off by the lag a
    // fade met at, which is no delay of either sound's.
    const int to = settings.pathLatency;
    const auto glide = static_cast<int>(std::lround(bypass_.LeftToGlide() / kOversampling));
    const int held = std::clamp(to + kOversampling * glide, std::min(from.path, to), std::max(from.path, to));
    return {held, CDiversityDelay::GetLatency(settings.delay)};
}

void CStageChain::NoteLookaheads() noexcept {
    // A look-ahead that first runs, or runs again with its old length, logs nothing.
    const auto note = [](CLookaheadSizeLog& log, std::uint32_t& noted, std::uint32_t heard) {
        if (heard == 0 || heard == noted) return;
        if (noted != 0) log.Note(noted, heard);
        noted = heard;
    };
    const Lookaheads heard = lookaheads_.load(std::memory_order_relaxed);
    note(bandLookaheadLog_, noted_.band, heard.band);
    note(finalLookaheadLog_, noted_.final, heard.final);
}

CStageChain::Source CStageChain::SourceOf(const PresetRecord& preset) const {
    return {preset, model_.settings, model_.settings.general.operate || IsProcessing()};
}

CStageChain::Settings CStageChain::Prepare(const PresetRecord& preset) const {
    const SettingsRecord& station = model_.settings;
    const StageContext context{preset.setup, timing_, station.general.operate || IsProcessing()};
    auto path = CProcessingPath::Prepare(preset, station, context);
    auto running = context.processing ? path : CProcessingPath::Prepare(preset, station, {preset.setup, timing_, true});
    // At rest in full bypass the stages are off and report less than they hold back once they run again.
    const int pathLatency = CProcessingPath::GetLatency(running);
    return {.newSounds = newSounds_,
            .operate = station.general.operate,
            .pathLatency = pathLatency,
            .pathDelay = CProcessingPath::GetDelay(running),
            .input = CInputStage::Prepare(station, context),
            .path = std::move(path),
            .running = std::move(running),
            .output = CProgrammeMeter::Prepare(timing_),
            .loudnessControl = CR128Control::Prepare(preset.r128, station.r128, context, newSounds_),
            .delay = CDiversityDelay::Prepare(station.delay, !options_.fileMode)};
}

void CStageChain::GetVU() {
    NoteLookaheads();
    Meters meters;
    HistoryRecord& history = model_.history;
    history.unit = model_.settings.general.history_unit;
    published_.Read([&](Published& published) {
        meters = published.meters;
        published.inputLoudness.Report(HistorySource::InputLongTerm, history.unit, history.var1);
        published.outputLoudness.Report(HistorySource::OutputLongTerm, history.unit, history.var2);
    });

    const Settings& settings = settings_.Staged();
    VuRecord& vu = model_.vu;
    CInputStage::Report(meters.input, model_.settings, vu.in);
    CProcessingPath::Report(meters.path, settings.path, model_.preset, vu);
    meters.output.Report(vu.out.vu);
    CR128Control::Report(meters.loudnessControl, model_.preset.r128, model_.settings.r128, vu.r128);
    vu.settings.delay.show = settings.delay.available;
}

void CStageChain::LogAudioFaults() {
    if (inserts_.InvalidInput().Take() > 0) VANTIK_LOG(Warn) << " Got invalid process input -> injecting silence";
    LogIirFaults();
}

CStageChain::Latency CStageChain::LatencyOf(const Settings& settings) {
    return {settings.pathLatency, CDiversityDelay::GetLatency(settings.delay)};
}

int CStageChain::GetLatency() const {
    const Latency stages = latency_;
    // The same in full bypass, where the unprocessed signal is held back to meet the processed one.
    const int always =
        2 * kConversionLatency + beforeInput_.GetLatency() + afterInput_.GetLatency() + atOutput_.GetLatency();
    return always + path_.GetInsertLatency() + (stages.path + stages.delay) / kOversampling;
}

void CStageChain::PublishedHistory::Follow(const CLufsMeter& meter) noexcept {
    if (steps != meter.CompletedSteps()) {
        steps = meter.CompletedSteps();
        history = meter.History();
    }
}

void CStageChain::PublishedHistory::Report(HistorySource source, HistoryUnit unit, HistoryVariable& variable) {
    history.SetUnit(unit);
    history.CopyTo(variable);
    variable.var = source;
}

}  // namespace vantik::dsp
