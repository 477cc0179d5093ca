#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dsp/frame/change_stage.h"
#include "dsp/frame/insert_point.h"
#include "dsp/frame/processing_path.h"
#include "dsp/frame/programme_history.h"
#include "dsp/stages/bypass_crossfade.h"

namespace vantik::dsp {

/// The processing path with a spare, so that a new sound takes over from the old one without a jump.
///
/// At a change the spare takes on the state of the path on air, so that it starts warm, and runs on the new settings
/// while the one on air goes on with the old. The new sound settles unheard for a while, then the output fades over
/// to it, and once it stands alone the spare is the path on air. The two sounds are aligned for the fade: the stages'
/// delays give the lag roughly, and the settling sounds themselves give it exactly, since the filters' phase at the
/// frequencies that carry the sound differs from preset to preset. The earlier sound is held back to meet the later
/// one, however far apart the two lie, so that the delay never jumps: a hold glides on or off, a frame for every
/// `kGlideFrames`, so that the sound is briefly a shade off pitch instead of cut, and faster where a glide would last
/// longer than `kLongestGlideFrames`.
/// Where neither sound is heard, as while the chain rests in full bypass, the new one stands alone as soon as it has
/// read, with no settle or fade.
/// With plug-ins before the clipper, which must hear each chunk once and keep their own state, a change splits the
/// paths there: the two heads are aligned and crossfaded as above, the plug-ins run once on that sound, and both
/// tails, on the old settings and the new, run on what they return, their outputs crossfading in step. While the old
/// sound is heard, the new tail settles on the new head's sound, held back as far as the plug-ins hold theirs.
/// Between changes it costs what one path costs and a copy of each chunk into the history a new AGC reads again,
/// and with plug-ins before the clipper one of what they are given, for the search for their delay;
/// during one, about twice that, and while a new AGC reads the history, that reading besides; soon after the start,
/// where the whole new path reads all the programme again, up to four paths a chunk.
class CChangingPath {
public:
    explicit CChangingPath(CInsertHost& inserts);
    CChangingPath(const CChangingPath&) = delete;
    CChangingPath& operator=(const CChangingPath&) = delete;

    /// Audio thread, just before new settings replace `outgoing`. The next few chunks still sound as before, and the
    /// new sound starts from the state at their end, taken on over them, with the settings of then. While a change
    /// runs, the next one waits for it to end, and then begins with the newest settings.
    void Begin(const CProcessingPath::Settings& outgoing) noexcept;

    /// `settings` are the newest. A change in progress runs the old sound on the settings it began with, and the new
    /// one on the newest, until another change waits.
    void Process(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& settings,
                 CProcessingPath::Meters& meters) noexcept;

    /// In the host's frames.
    int GetInsertLatency() const noexcept { return beforeClip_.GetLatency() + beforeOutput_.GetLatency(); }

    /// Settings that come in while the path is not heard, with no change: see `CProcessingPath::SkipGlides`.
    void SkipGlides() noexcept { current_->path.SkipGlides(); }

    /// Whether a change is in progress or waits.
    bool IsChanging() const noexcept { return InProgress() || waiting_; }

    /// Whether a change is in progress: the sound heard moves from one to another.
    bool InProgress() const noexcept { return stage_ != Stage::Steady && stage_ != Stage::Held; }

    /// While the bypass switch waits to fade, a change that waits does not begin once the one in progress ends, so
    /// that the switch waits for that one alone: the path stands `Held`, playing on the sound that change ended on,
    /// on the settings it ran with, and the change waiting begins in the first chunk it is let go in.
    void HoldQueued(bool hold) noexcept { holdQueued_ = hold; }

    /// The longest delay the plug-ins inside the path may add, reported or not, that a change aligns the sounds to
    /// and the bypass fade meets, in the chain's frames: 170 ms. A longer report is taken as this, and a search finds
    /// no more than a part of it.
    static constexpr std::size_t kLongestPluginFrames = 16384;
    /// The frames at the chain's rate by which the plug-ins at `point` say they hold the signal back, taken as at most
    /// the longest.
    static std::size_t ReportedFrames(const CInsertHost& inserts, InsertPoint point) noexcept {
        return std::min<std::size_t>(static_cast<std::size_t>(inserts.GetReportedDelay(point)) * kHostResampling.factor,
                                     kLongestPluginFrames);
    }

    /// The sums of the search for the plug-ins' delay, which are kept only while a change is in progress: between
    /// changes others may use them, and a change that begins clears what it reads of them.
    std::span<double> PluginSearchCorrelation() noexcept { return pluginCorrelation_; }
    std::span<double> PluginSearchPower() noexcept { return pluginPower_; }

    /// Whether another change waits for the one in progress to end.
    bool HasQueued() const noexcept { return waiting_.has_value(); }

    /// The longest a change lasts, in the chain's frames, from the chunk after the spare has taken on the state,
    /// where no edit moves the new AGC while it reads the history: the new AGC's reading and then its six bands'; the
    /// settle, as long as the search needs where the delays differ most; the glide of the holds to the lag found; the
    /// fade; and the glide of the new sound's hold off. Each glide lasts at most `kLongestGlideFrames`, or twenty
    /// frames for each of a search's width where that is longer. Each edit that moves the new AGC while it reads
    /// starts its reading again, `kRehearRestarts` times at most, and makes the change longer by as long as the
    /// reading had run, up to 0.5 s: the stages up to the six bands then read from there on.
    static constexpr std::int64_t LongestFramesWithoutEdits() noexcept {
        return RehearFrames() + LongestSettleFrames() +
               2 * std::max(kLongestGlideFrames, (kSearchFrames + kSearchTowardFrames) * kGlideFrames) + kFadeFrames +
               static_cast<std::int64_t>(kLongestPluginFrames + 2 * kPluginLags);
    }

    /// Where a change stands. For the whole change `current_` has the old sound and `next_` the new, each with its
    /// own hold; once the new sound stands alone and unheld, the two swap, and `current_` is on air.
    using Stage = ChangeStage;

    /// Where the change in progress stands. Audio thread.
    Stage Where() const noexcept { return stage_; }

private:
    /// A hold of a sound by a number of frames that need not be whole.
    class CHold {
    public:
        /// Keeps `ringFrames`, a power of two.
        explicit CHold(std::size_t ringFrames = kRingFrames);

        /// Takes one frame and returns the sound `frames` before it, fewer than the frames it keeps.
        StereoFrame Step(const StereoFrame& frame, float frames) noexcept;

        /// The frame taken `frames` before the newest, fewer than the frames it keeps.
        const StereoFrame& Past(std::int64_t frames) const noexcept;

        /// A power of two above the longest hold and a frame.
        static constexpr std::size_t kRingFrames = 16384;
        /// Above the insert point's delay with the longest that the plug-ins before the clipper may report and a
        /// search's width and a block: for what they are given, and the new head's sound that meets what they return.
        static constexpr std::size_t kPluginRingFrames = 32768;

    private:
        std::vector<StereoFrame> ring_;
        std::size_t mask_;
        std::size_t newest_ = 0;
    };

    /// How far a sound is held back, where it glides to, and how fast.
    struct Glider {
        float frames = 0;
        float target = 0;
        float step = 0;

        /// Glides from where it stands to `to`, at the speed that suits the distance.
        void Aim(float to) noexcept;
        /// Stands at `at`.
        void Set(float at) noexcept { frames = target = at; }
        void Glide() noexcept { Glide(step); }
        /// One frame's glide at `by`, where it may go faster than it was aimed.
        void Glide(float by) noexcept { frames += std::clamp(target - frames, -by, by); }
        bool Standing() const noexcept { return frames == target; }
    };

    // 100 ms at the chain's rate, for the new stages to settle. A new sound in another mode may take some 90 ms to
    // reach its level: from a Vexmor preset, the TZ III ones for classical music still came in 7 dB short at 60 ms.
    static constexpr std::int64_t kSettleFrames = 9600;
    static constexpr std::int64_t kMeasureFrames = 2880;  // the settle's last 30 ms, over which the lag is found
    static constexpr std::int64_t kFadeFrames = 2880;     // 30 ms
    static constexpr std::int64_t kGlideFrames = 20;      // a hold that changes by a frame in 20 is 5 % off pitch
    // How far an insert point whose plug-ins read and write delays the sound, less what the plug-ins add: two
    // conversions of half the filter's length each, less the frame that keeping the decimator's second phase gains.
    static constexpr std::size_t kInsertFrames = kHostResampling.taps - 2;
    // How far the delay of the plug-ins before the clipper is sought beyond the insert point's own, and over which
    // frames of the settle: 2.7 ms, from 10 ms in, so that the new tail then has 60 ms left to settle again. Where
    // the plug-ins report a delay, the search is centred on it, and begins once what they return of the settle's
    // first frame comes back, so that the settle lasts as much longer.
    static constexpr std::size_t kPluginLags = 256;
    static constexpr std::int64_t kPluginMeasureFrom = 960;
    // Plug-ins that report no delay may still hold the sound back, by as much as one that reports may: their delay
    // is sought over all of that, at every frame of the delay but on every 32nd frame of the search, so that it
    // costs twice what the search around a reported delay does.
    static constexpr std::size_t kUnreportedLags = kLongestPluginFrames;
    static constexpr std::int64_t kUnreportedStride = 32;
    // A glide over a larger distance goes faster, so that it lasts no longer than 300 ms: a change of a look-ahead's
    // length, up to 9.5 ms, glides at 5 %; both look-aheads and the final limiter's filter at once, some 60 ms, at 20
    // %.
    static constexpr std::int64_t kLongestGlideFrames = 28800;
    // Where all that the new sound's hold still has to pass over came in as a pause, it glides off four times as
    // fast: what is bent there is the room's noise, which has no pitch to bend, and the word after the pause is
    // heard when its own run has it. A pause is input whose peaks stand `kPauseUnderDb` under the loudest of the
    // `kPauseReachFrames` before the new sound was heard alone. At 5 %, a sound some 15 ms earlier than the old one,
    // loaded in a pause, was still held 8 ms back on the next word: its first 25 ms came in 3 to 6 dB under both
    // presets' own runs.
    static constexpr std::int64_t kPauseGlideFrames = 4;
    static constexpr float kPauseUnderDb = 20;
    static constexpr std::int64_t kPauseReachFrames = kChainRateHz;
    // The power, some -100 dBFS, under which a sound tells nothing of how far it lags another, nor what the plug-ins
    // before the clipper were given of their delay: what a filter leaves as it dies away in a pause matches best at
    // any lag by chance.
    static constexpr double kQuietestSearched = 1e-10;
    // How far the lag is sought either side of the stages' delays: 0.7 ms, half a period at 750 Hz, above the widest
    // phase difference between two presets' filters where the sound has most of its power.
    static constexpr std::int64_t kSearchFrames = 64;
    // And how much further towards holding the later sound back less: 2.7 ms more. The delays count the look-aheads'
    // and the filters' latency, not where the filters' phase puts the programme's power, and between the modes the
    // two sounds may meet some 3 ms nearer than the delays say. Held back that much too far, the old sound carried a
    // word's end past where both presets' own runs end it. Beyond the delays' lag the search stays narrow: a sound
    // held back further than that is later than both own runs in the bands that meet there.
    static constexpr std::int64_t kSearchTowardFrames = 320;
    // Every how many frames of the measure add to the sums: as many products a frame as the narrow search cost alone.
    static constexpr std::int64_t kSearchStride = 3;
    // Above the largest difference between the delays of any two settings, a search's width included: the stages
    // hold the sound back by at most some 8100 frames (both look-aheads and the final limiter's filter at their
    // longest, and the three-band limiter), and by at least one.
    static constexpr std::int64_t kLongestHoldFrames = 8192 + kSearchFrames;
    /// The settle lasts long enough that the old sound's hold reaches back into it at every lag sought.
    static constexpr std::int64_t LongestSettleFrames() noexcept {
        return std::max({kSettleFrames, kLongestHoldFrames + kMeasureFrames,
                         kSettleFrames + static_cast<std::int64_t>(kLongestPluginFrames + kPluginLags)});
    }

    // A new AGC reads this many chunks of the programme's history for each chunk that passes, until it has caught
    // up: 12 s in some 0.5 s.
    static constexpr std::int64_t kRehearBlocks = 25;
    /// How many times an edit that moves the new AGC while it reads starts the reading again; after that the reading
    /// goes on with the settings coming, so that a client dragging an AGC knob cannot hold a load back for long.
    static constexpr int kRehearRestarts = 2;
    // Then the new path's stages up to its six bands read what came since the reading began, this many chunks for
    // each chunk that passes: some 0.25 s more. Carried over from the old six bands' state through the two laws, the
    // new bands stood up to 14 dB loud in a pause after a load into six bands that press harder; read from the new
    // AGC's sound, they stand where their own run puts them, where the stretch they read holds a word.
    static constexpr std::int64_t kRehearBandBlocks = 3;
    // Up to this much programme since the start, the new path's stages up to the six bands read all of it again
    // instead, from their first frame, at that same pace, and the load comes up to some 0.5 s later. The bands' own
    // run has heard no more than that from where bands start, and stands far short of its law: carried onto the law
    // from the old bands' state, loads into heavy bands 0.3 to 0.5 s after the start came in up to 16.6 dB under
    // both own runs, and from light bands to heavy ones in TZ II 0.6 to 1 s after it, up to 7.8 dB. Where no plug-in
    // sits inside the path, the stages after the bands read it all again with them, limiters and all, and are not
    // settled by level: their own run is what they have heard. Read up to the bands alone, the final limiter kept the
    // old sound's depth, which had done the bands' look-ahead's work in a mode without one, and once heard rose at its
    // own release where its own run had let go at twice that, 6.8 dB under both own runs at 0.65 s.
    static constexpr std::int64_t kShortProgrammeFrames = kChainRateHz * 21 / 20;
    // Where that reading starts, the new AGC's sound steps from what the tone effects, width and crossover last
    // heard, the old AGC's, 13 dB louder in a load from "Vexmor - Natural" to "TZ II - NW16 - Deep". The step rang in
    // the lowest band 20 dB over its own run's level, still so 20 ms on, and for as long as the band's detector held
    // it the band fell at its attack, for seconds, by how loud the programme stood at the very frame of the step:
    // with the programme 1.6 ms later the load came in 4.6 dB under instead of 1.1. Those stages first read this
    // much of the history before the reading's start, through a copy of the new AGC as it stood there, so that they
    // hold the new sound where the bands begin to read it. They read it along with the AGC's own reading: read after
    // it, at the bands' pace, the stretch put every load some 25 ms later, and loads between modes whose fade then
    // fell on a word's onset came in 4.1 to 4.7 dB under at 0.5 s.
    static constexpr std::int64_t kJoinFrames = kChainRateHz / 20;
    // A block of that stretch costs two to three times what one of the AGC's reading alone does, and counts as this
    // many of its blocks in a chunk. At chunk 64 the costliest chunk of the reading took 166 us with no fill, 310 with
    // the stretch's blocks counted as one and 200 to 230 counted as two; counted as three it took 166, but the load
    // came later again, and one more load between modes fell on a word's onset.
    static constexpr std::int64_t kFillShares = 2;
    // Up to this much programme since the start, past the reach of the reading from the first frame, the new sound's
    // front stages and its six bands' attack also read all of it apart, from where they start, along with the AGC's
    // reading and then the bands'. Carried through the two laws, from light bands into heavy ones that let go slowly,
    // the new bands took the heavy law's depth at the loudest level read, where their own run, which had heard only a
    // few words from where bands start, stood 6 to 10 dB higher; and where the light bands rested at unity, they
    // took its depth at the usual level, 5 to 14 dB higher than their own run, which had held the louder words. A
    // load from 1.1 to 3 s after the start came in up to 6.3 dB under both own runs, and from a Vexmor preset up to
    // 4.8 dB over. Later, the carry stands near where the heavy law would hold the words.
    // The reading rides on the AGC's blocks and takes no share of their count: counted, it made the AGC's reading, and
    // so the load, as much as 0.2 s later, and loads from Vexmor presets then met a word's onset late, up to 12.8 dB
    // under. So while the AGC reads those first seconds, some 0.1 s, a chunk of such a load costs two to three times
    // a usual load's costliest.
    static constexpr std::int64_t kStartReadFrames = 3 * kChainRateHz;
    // A load while the chain rests in full bypass is heard only once processing comes back, where the new bands' own
    // run may still be letting go, at a heavy law's slow release, of words it heard seconds before: no carry of the
    // old bands' gains knows of them, and loaded 1 s before processing came back a band stood 6 dB lighter than its
    // own run and the word after it came 3.3 dB loud. So there the front stages and the six bands, carried onto the
    // new law where it starts, read this much of the history's end through the new AGC along with its reading: the
    // word comes 2.3 dB over. A block of it costs some five of the AGC's alone, 10.3 against 2.0 us, and counts so,
    // so that a chunk of the reading costs what it did; the change lasts some 0.2 s longer, and a switch back on,
    // which waits for it to end, waits as much longer. Read over 3 s, the word came within 1.2 dB, but the change
    // then ended so late that processing came back well past its time, or, counted as two to end in time, a chunk
    // of the reading cost some 70 us more. Read over 0.5 s, heavy bands loaded from very light ones came back up to
    // 4.7 dB over their own run. A change at rest ends with its reading, so a switch back on waits for this much: on
    // 12 s of history it is heard some 1.1 s after the load; read over 1.5 s, 1.26 s, for 0.5 dB less over on speech;
    // over 3 s, 1.6 s, and most loads then came back past their time.
    static constexpr std::int64_t kRestReadFrames = kChainRateHz * 3 / 4;
    static constexpr std::int64_t kRestFillShares = 5;
    // While the new sound settles, both sounds' front stages read the loudest 0.125 s of the last 2 s of the history
    // apart, this many chunks for each chunk that passes, so that they have read it some 60 ms in, before the lag is
    // sought. Reading 0.25 s, four chunks to a chunk, made the costliest chunk of a load the reading's: at chunk 64 it
    // cost 37 us on top of the two sounds' 60.
    static constexpr std::int64_t kFrontReadFrames = kChainRateHz / 8;
    static constexpr std::int64_t kFrontSearchFrames = 2 * kChainRateHz;
    // The readers first run in over the history before the stretch (`CProcessingPath::kFrontRunInFrames`), and
    // read three chunks to a chunk, so that they end as soon. Where the highpass alone runs in, a frame costs some
    // sixth of a whole one, and a chunk takes six times as many. Run in whole, 0.25 s at six chunks to a chunk, the
    // reading put the costliest chunk of a load 35 to 85 us higher at chunk 64.
    static constexpr std::int64_t kFrontRunInFrames = CProcessingPath::kFrontRunInFrames;
    static constexpr std::int64_t kFrontStagesRunInFrames = CProcessingPath::kFrontStagesRunInFrames;
    static constexpr std::int64_t kFrontReadBlocks = 3;
    static constexpr std::int64_t kFrontHighpassShares = 6;
    /// One block of the readers' stretch: it ends where a pass does, so that each is read whole in one, and takes
    /// no more of the chunk's `budget` than is left, in whole stretches of the history.
    struct FrontBlock {
        CProcessingPath::FrontPass pass;
        std::int64_t frames;
        std::int64_t cost;  ///< of the budget, by the frame
    };
    static constexpr FrontBlock NextFrontBlock(std::int64_t from, std::int64_t countFrom, std::int64_t to,
                                               std::int64_t chunk, std::int64_t budget) noexcept {
        using Pass = CProcessingPath::FrontPass;
        const std::int64_t stagesFrom = countFrom - kFrontStagesRunInFrames;
        const Pass pass = from >= countFrom ? Pass::Count : from >= stagesFrom ? Pass::RunIn : Pass::Highpass;
        const std::int64_t cost = pass == Pass::Highpass ? 1 : kFrontHighpassShares;
        const std::int64_t end = pass == Pass::Count ? to : pass == Pass::RunIn ? countFrom : stagesFrom;
        constexpr std::int64_t kStretch = CProgrammeHistory::kStretchFrames;
        return {pass, std::min({chunk, end - from, budget / cost / kStretch * kStretch}), cost};
    }
    /// What each chunk of `chunk` frames may spend on the readers: as much as `kFrontReadBlocks` whole chunks.
    static constexpr std::int64_t FrontBudget(std::int64_t chunk) noexcept {
        return chunk * kFrontReadBlocks * kFrontHighpassShares;
    }
    /// The frame of the settle from which the six bands stand carried by a whole reading, in chunks of `chunk`
    /// frames: the end of the chunk in which the reading ends.
    static constexpr std::int64_t FrontsReadBy(std::int64_t chunk) noexcept {
        const std::int64_t countFrom = kFrontRunInFrames;
        const std::int64_t to = countFrom + kFrontReadFrames;
        std::int64_t from = 0;
        std::int64_t settled = 0;
        while (from < to) {
            settled += chunk;
            for (std::int64_t budget = FrontBudget(chunk); from < to;) {
                const FrontBlock block = NextFrontBlock(from, countFrom, to, chunk, budget);
                if (block.frames == 0) break;
                budget -= block.frames * block.cost;
                from += block.frames;
            }
        }
        return settled;
    }
    /// The parts of the path that read the history again after the AGC: up to the six bands.
    static constexpr int kBandParts = CProcessingPath::kBandsPart + 1;
    /// The longest the new AGC, and then the stages up to the six bands, take to read the history again.
    static constexpr std::int64_t RehearFrames() noexcept {
        constexpr auto kBlock = static_cast<std::int64_t>(kMaxBlockFrames);
        const std::int64_t agc = CProgrammeHistory::kFrames / (kRehearBlocks - 1) +
                                 std::max(kJoinFrames / (kRehearBlocks / kFillShares - 1),
                                          kRestReadFrames / (kRehearBlocks / kRestFillShares - 1)) +
                                 kBlock;
        return agc + (agc + kBlock) / (kRehearBandBlocks - 1) + kBlock;
    }

    void BeginNow(const CProcessingPath::Settings& outgoing) noexcept;
    /// Once the spare has all of the state, carried to `incoming`: the new sound starts to settle.
    void StartSettling(const CProcessingPath::Settings& incoming) noexcept;
    /// While copying: the spare takes on one more part of the state, and once it has all of it, the new sound starts
    /// to settle, or its AGC to read the programme again.
    void TakeNextPart(const CProcessingPath::Settings& incoming) noexcept;
    /// The stages up to the new path's six bands stand still from here on, where the AGC's reading ends, with the
    /// state and meters of the path on air now.
    void StandStill() noexcept;
    /// Carries the new AGC over apart, from the old sound's on `outgoing_`, and has it read the history again from
    /// its start on `incoming`, up to `rehearTo_`.
    void StartRehearing(const CProcessingPath::Settings& incoming) noexcept;
    /// A chunk of the new AGC's reading, or its start again on an edit; once it has read, the new path takes it and
    /// its stages up to the six bands read the rest.
    void GoOnRehearing(std::size_t frames, const CProcessingPath::Settings& incoming) noexcept;
    /// Once the stages up to the six bands have caught up: the rest is carried, and the new sound starts to settle.
    void EndRehearingBands(const CProcessingPath::Settings& incoming) noexcept;
    /// Where the programme there has been is short: the new path's AGCs and six bands forget what they have heard,
    /// and its stages up to the six bands, or where no plug-in sits inside the path all of them, read all of it again
    /// from its first frame, on `incoming`, before the new sound settles.
    void StartOverUpToBands(const CProcessingPath::Settings& incoming) noexcept;
    /// Gives the new AGC, carried over apart, as many frames of the history as `kRehearBlocks` chunks of `frames`,
    /// each with the verdicts the AGC on air heard it with, through the new sound's input highpass; returns whether
    /// it has reached the frame where the reading began.
    bool Rehear(std::size_t frames) noexcept;
    /// Gives the new path's stages up to its six bands as many frames of the history as `kRehearBandBlocks` chunks of
    /// `frames`; returns whether they have caught up with the programme now.
    bool RehearBands(std::size_t frames, CProcessingPath::Cues cues) noexcept;
    /// Where the paths are split: the tails' sounds meet where their delays differ.
    void HoldTails(const CProcessingPath::Settings& incoming) noexcept;
    /// The frames by which the stages that the holds align delay the sound: the whole path's, or the heads' where
    /// the paths are split.
    int DelayOf(const CProcessingPath::Settings& settings) const noexcept;

    /// `current_` alone, with the plug-ins inside it.
    void ProcessCurrent(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& settings,
                        CProcessingPath::Meters& meters) noexcept;

    /// A chunk of the old sound alone, with the parts the spare has taken on running along, after which the copy, the
    /// new AGC's reading or that of the stages up to its six bands goes on a step.
    void ProcessWhileCopying(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& incoming,
                             CProcessingPath::Meters& meters) noexcept;

    /// Adds the frames `from` to `to` of both sounds, before their holds, to the correlation at every lag sought.
    /// `old` and `next` are this chunk's, which begins at `frame_`; the holds' rings have the frames before it.
    void Correlate(ConstStereoBlock old, ConstStereoBlock next, std::int64_t from, std::int64_t to) noexcept;
    /// Sets the holds' targets for the lag that correlates best.
    void Align() noexcept;
    /// Moves the holds at the heads' end (or the path's) a step towards their targets; the tails' ones glide with
    /// the tails.
    void GlideHolds() noexcept;
    /// Whether every hold stands where it was aimed.
    bool HoldsStand() const noexcept;
    /// Whether the new sound settles unheard, its front stages' reading done or not: the lag is sought.
    bool Settles() const noexcept { return stage_ == Stage::ReadingFronts || stage_ == Stage::Settling; }
    /// A chunk of both sounds, from the settle to the end of the fade.
    void ProcessBoth(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& incoming,
                     CProcessingPath::Meters& meters) noexcept;
    /// Where the paths are split: the plug-ins on the crossfaded sound of the heads, then both tails on what they
    /// return, crossfaded with the heads' `weights`. `next` is the new head's sound, held to meet the old one.
    /// Over part of the settle, it seeks how far the plug-ins delay the sound themselves.
    void ProcessTails(StereoBlock block, ConstStereoBlock next, std::span<const float> weights,
                      CProcessingPath::Cues cues, const CProcessingPath::Settings& incoming, bool heard,
                      CProcessingPath::Meters& meters) noexcept;
    /// While the new sound settles: once a chunk of it differs from the old one's, its side limiter and cleaner move
    /// fast.
    void Depart(ConstStereoBlock old, ConstStereoBlock next) noexcept;
    /// After each chunk of the settle that follows, each lane of the new sound's look-ahead limiters is set by how
    /// loud the new sound brings the peaks into it against the old one: far quieter, it stands as far above the old
    /// one's gain; louder, it falls fast but not past the old gain lowered by as much; alike, it keeps `incoming`'s
    /// own rates.
    void SettleLimitersByLevel(const CProcessingPath::Settings& incoming) noexcept;
    /// Runs the plug-ins before the clipper on `block`, and keeps what they were given for the search for their own
    /// delay.
    void RunBeforeClip(StereoBlock block) noexcept;
    /// Gives both sounds' front readers as many frames of the stretch they read, run-in first, as `kFrontReadBlocks`
    /// chunks of `frames`, the old sound's on its settings and the new one's on the settle's, both through the new
    /// input highpass; returns whether they have read it all.
    bool ReadFronts(std::size_t frames) noexcept;
    /// How much louder the new sound's stages before its six bands, apart from its AGC, which the carry counts
    /// already, pass the stretch read into each band than the old sound's: the tone effects, the width and the
    /// crossover. Not the input highpass: a highpass opened downwards lets sub-bass into the lowest band that the
    /// bands' own run answers far less than a carry by it would, so both read through the new one. 1 where either
    /// passes too little to tell.
    BandLanes FrontGapIntoBands() const noexcept;
    /// Whether the change from `outgoing_` to `incoming` moves the six bands' balance by the front stages alone, so
    /// that the balance is carried with the bands: tone effects switched back on, on the same bands, law and AGC.
    bool BalanceMoves(const CProcessingPath::Settings& incoming) const noexcept;
    /// How much louder the new front stages pass the last stretch before the settle into each band than the old ones,
    /// as the bands' balance weighs it; 1 where either passes too little to tell.
    BandLanes BalanceReadIntoBands() const noexcept;
    /// The same, for the balance's whole past: less the part of it that still holds the effects from before they were
    /// switched off.
    BandLanes BalanceGapIntoBands() const noexcept;
    /// Once the front readers have read: the new six bands carried further, by what the front stages pass into them.
    void CarryBandsByFrontGap() noexcept;
    /// Adds a chunk of what the plug-ins before the clipper returned to the search for their own delay.
    void FindPluginDelay(ConstStereoBlock returned) noexcept;
    /// Each lane of the new sound's look-ahead limiters moves at most at `incoming`'s own rates from now on.
    void LimitLookaheadSteps(const CProcessingPath::Settings& incoming) noexcept;
    /// Where neither sound is heard: ends the settle, and the new sound stands alone and unheld from the next chunk.
    void StandAloneUnheard(const CProcessingPath::Settings& incoming, CProcessingPath::Meters& meters) noexcept;
    /// How far, in the chain's frames, the plug-ins before the output return the sound after the path gives it: as
    /// far as they say, or as the longest where they say nothing.
    std::size_t BeforeOutputLate() const noexcept;
    /// A chunk of the new sound alone, while its holds glide off.
    void ProcessReleasing(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& incoming,
                          CProcessingPath::Meters& meters) noexcept;

    float NewWeight(std::int64_t frame) const noexcept;
    /// How much later than the heads the tails fade: as long as the insert point before the clipper and its plug-ins
    /// hold the sound back.
    std::int64_t TailsLate() const noexcept;

    /// The sound of one path through a change: the path, and its holds at the heads' end (or the path's, where the
    /// paths are not split) and at the tail's.
    struct Sound {
        CProcessingPath path;
        CHold ring;
        CHold tailRing;
        Glider hold;
        Glider tailHold;
    };

    Sound first_;
    Sound second_;
    // One of each, outside both paths, so that their plug-ins hear each chunk once and their converters keep their
    // state across a change: the one before the clipper between the paths' heads and tails, the other after them.
    CInsertPoint beforeClip_;
    CInsertPoint beforeOutput_;
    CHold aloneRing_{CHold::kPluginRingFrames};  ///< the new head's sound, to meet what the plug-ins return
    CHold mixRing_{CHold::kPluginRingFrames};    ///< what the plug-ins before the clipper are given, at every chunk
    CInsertHost& inserts_;
    CProgrammeHistory history_;             ///< what the path on air was given
    CProcessingPath::Levellers rehearing_;  ///< the new sound's AGCs while they read the history again
    CInputHighpass rehearHighpass_;         ///< the new sound's highpass, which its AGC hears the programme through
    std::int64_t rehearFrom_ = 0;           ///< the next frame of the history they read
    /// Where the AGC's reading ends and that up to the six bands begins: the frame where those stages stand still.
    std::int64_t rehearTo_ = 0;
    /// Where the front stages begin to read the new AGC's sound before `rehearTo_`, and the copy of the new sound's
    /// AGCs that passes it to them, from where they stood there in their reading.
    std::int64_t joinFrom_ = 0;
    CProcessingPath::Levellers joinLevellers_;
    /// The new path's while it reads the history up to its six bands, from the path on air's at `rehearTo_`, where
    /// the voice detector's votes stood then; on the reading from the first frame, from the path on air's as the copy
    /// ended.
    CProcessingPath::Meters rehearMeters_;
    int rehearRestarts_ = 0;  ///< how many times the reading has started again in this change
    bool resting_ = false;    ///< the chain rested in full bypass at the last chunk the old sound's copy or reading ran
    /// The new six bands read the end of the history with the new AGC's reading, on the new settings, and are not
    /// carried again where it ends (`kRestReadFrames`).
    bool bandsRead_ = false;
    /// The stages up to the new six bands have read all the programme there has been on the new settings, from its
    /// first frame, and stand near where their own run does: nothing is carried into the bands as the new sound
    /// settles.
    bool bandsFromTheStart_ = false;
    /// So have the stages after them, limiters and all, where no plug-in sits inside the path: the new path has
    /// heard what its own run has, and its look-ahead limiters stay where that reading left them.
    bool wholeFromTheStart_ = false;
    /// The old sound's front stages and the new one's, apart, while they read the stretch from `frontFrom_` to
    /// `frontTo_`; and the new one's again, with its six bands' attack, on as long a stretch that ends at `attackTo_`,
    /// where the settle began; and, where the bands' balance is carried, the old one's again on that last stretch,
    /// taking what the third one's highpass passes.
    std::array<CProcessingPath::FrontReader, 4> frontReaders_;
    /// The new sound's front stages and six bands' attack reading all the programme there has been from its first
    /// frame, apart, where `readFromTheStart_` (see `kStartReadFrames`); they have read up to where the reading of the
    /// history stands.
    CProcessingPath::FrontReader startReader_;
    const CProcessingPath::FrontReader freshReader_;  ///< read nothing, for `startReader_` to start over from
    bool readFromTheStart_ = false;
    std::int64_t frontFrom_ = 0;
    std::int64_t frontCountFrom_ = 0;  ///< where the readers' run-in ends and they begin to count what they read
    std::int64_t frontTo_ = 0;
    std::int64_t attackTo_ = 0;
    /// How much more the new AGC passes into each of the new bands than the old one, where the bands are carried by
    /// it with the front stages' gap.
    BandLanes settleAgcGap_ = BandLanes::Ones();
    /// The new bands' gains against the old ones' as the settle began.
    BandLanes settleBandGap_ = BandLanes::Ones();
    /// The smoothed levels of the new bands' balance as the settle began.
    BandLanes settleBalance_ = BandLanes::Zero();
    /// Whether the new bands' balance is carried by the front stages' gap over the last stretch as their reading ends.
    bool balanceToCarry_ = false;
    /// How long the tone effects on air had been off as the settle began, in frames.
    std::size_t balanceOffFrames_ = 0;

    Sound* current_ = &first_;  ///< on air between changes; the old sound through a change
    Sound* next_ = &second_;    ///< the new sound through a change

    // The change in progress.
    Stage stage_ = Stage::Steady;
    CProcessingPath::Settings outgoing_;
    /// The new sound's: while its AGC reads the history, the settings it reads with; then, until it is heard, those
    /// it settles on, with the side limiter and cleaner moving fast and the look-ahead limiters as they are judged.
    CProcessingPath::Settings settling_;
    CProcessingPath::Meters nextMeters_;  ///< the new sound's until the fade ends, then the caller's have them
    /// Another change came while this one ran, and begins when it ends, from this change's new sound as it stood
    /// then, with edits since.
    std::optional<CProcessingPath::Settings> waiting_;
    bool holdQueued_ = false;  ///< the bypass switch waits, and `waiting_` may not begin
    bool split_ = false;       ///< plug-ins before the clipper: the paths are split there, and meet before them
    bool departed_ = false;    ///< the new sound has differed from the old one while it settles
    std::uint32_t watch_ = 0;  ///< the number under which this change's limiters keep what comes into them
    int copied_ = 0;           ///< while copying: how many parts of the state the spare has taken on
    std::int64_t frame_ = 0;   ///< from settling on: since the new sound began to settle
    float pausePeak_ = 0;      ///< while the new sound's hold glides off: the input's peak under which it is a pause
    std::int64_t lag_ = 0;     ///< how many frames later the new sound comes out than the old, as the delays give it
    std::int64_t measureTo_ = kSettleFrames;  ///< the frame where the settle and the search end
    static constexpr std::size_t kLags = kSearchFrames + kSearchTowardFrames + 1;
    std::int64_t searchFrom_ = -kSearchFrames;  ///< the least lag sought
    /// Each channel's at lags from `searchFrom_` on, kept apart so that each sum runs over the frames in
    /// their order however they come in chunks.
    std::array<std::array<double, kLags>, 2> correlation_{};
    std::array<double, 2> measuredPower_{};  ///< the old sound's and the new one's over the frames the lag is sought
    /// At delays from `pluginBase_` past the insert point's: what the plug-ins returned against what they were given
    /// that much before, and the power of what they were given. The bypass switch borrows them to seek the same
    /// delays from a little before its hold on.
    std::array<double, kUnreportedLags + CBypassCrossfade::kSearchFrames> pluginCorrelation_{};
    std::array<double, kUnreportedLags + CBypassCrossfade::kSearchFrames> pluginPower_{};
    std::size_t pluginBase_ = 0;                    ///< the least of the plug-ins' own delays sought
    std::size_t pluginLags_ = 0;                    ///< how many delays are sought from there
    std::int64_t pluginStride_ = 1;                 ///< every how many frames of the search add to it
    std::int64_t pluginFrom_ = kPluginMeasureFrom;  ///< the frame of the settle where their search begins
    std::size_t aloneFrames_ = 0;  ///< how far the new head's sound is held back to meet what the plug-ins return
    std::int64_t fadeFrom_ = 0;    ///< from fading on: the frame where the heads' fade begins
    /// From returning on: the frame where the plug-ins before the output return the new sound alone and unheld.
    std::int64_t aloneUntil_ = 0;
};

}  // namespace vantik::dsp
