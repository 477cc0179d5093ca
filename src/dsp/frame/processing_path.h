#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>

#include "dsp/frame/preset_mode.h"
#include "dsp/frame/six_band_section.h"
#include "dsp/stages/agc.h"
#include "dsp/stages/agc_wide.h"
#include "dsp/stages/band_limiter.h"
#include "dsp/stages/bass_clipper.h"
#include "dsp/stages/final_limiter.h"
#include "dsp/stages/input_highpass.h"
#include "dsp/stages/lane_powers.h"
#include "dsp/stages/mono_detect.h"
#include "dsp/stages/param_eq.h"
#include "dsp/stages/stereo_width.h"
#include "dsp/stages/tone_fx.h"
#include "params/preset.h"
#include "params/settings.h"
#include "params/vu.h"

namespace vantik::dsp {

/// The stages that shape the sound, in their order: all that the full bypass goes around but its two insert points,
/// the one before the clipper and the one at its end, which `CChangingPath` holds, so that a change that runs two
/// paths still runs each plug-in once. It is itself a stage, in two halves around the insert point before the clipper.
class CProcessingPath {
public:
    struct Settings {
        StagePresence present;
        CInputHighpass::Settings highpass;
        CMonoDetect::Settings monoDetect;
        CAgc::Settings agc;
        CAgcWide::Settings agcWide;
        CToneFx::Settings toneFx;
        CStereoWidth::Settings stereoWidth;
        CSixBandSection::Settings sixBands;
        CBandLimiter::Settings bandLimiter;
        CParamEq::Settings paramEq;
        CBassClipper::Settings bassClipper;
        CFinalLimiter::Settings finalLimiter;
        float outputGain;
    };

    struct Meters {
        CInputHighpass::Meters highpass;
        CMonoDetect::Meters monoDetect;
        CAgc::Meters agc;
        CAgcWide::Meters agcWide;
        CToneFx::Meters toneFx;
        CStereoWidth::Meters stereoWidth;
        CSixBandSection::Meters sixBands;
        CBandLimiter::Meters bandLimiter;
        CBassClipper::Meters bassClipper;
        CFinalLimiter::Meters finalLimiter;
    };

    /// What the rest of the chain knows about the block.
    struct Cues {
        bool standby;        ///< the input lies below the gate
        bool processing;     ///< the chain does not rest in full bypass
        float loudnessGain;  ///< from the loudness control
        /// The voice verdict the stages hear the block with, where it is not the mono detector's now: a block read
        /// again hears the one it had on air. The detector still runs on it, its state untouched by this.
        std::optional<bool> voice = std::nullopt;
        /// The path's sound reaches the output at all: not while the chain rests in full bypass, nor while the way
        /// back from it still waits to fade in, which it does until a change ends.
        bool heard = true;
    };

    /// The stages in four runs, in the order of the signal: up to the six bands, the six bands, up to the insert
    /// point before the clipper, and the rest. To copy, they take some 25, 250, 100 and 300 kB; to run, about a
    /// quarter, two fifths, a fifth and a fifth of the path.
    static constexpr int kParts = 4;
    /// The parts before the insert point; the last one comes after it.
    static constexpr int kHeadParts = 3;
    /// The part that is the six bands.
    static constexpr int kBandsPart = 1;

    /// Takes on the state of one part's stages from a path of the same chain, so that they go on from where those
    /// stand. Their meters, which some of them read, are the caller's. It allocates nothing: the stages' buffers have
    /// the same sizes in every path. Audio thread.
    void CopyPart(const CProcessingPath& other, int part) noexcept;

    static Settings Prepare(const PresetRecord& preset, const SettingsRecord& station, const StageContext& context);

    /// Both AGCs of a path, apart from it, so that a new sound's can read the programme again before it is heard.
    struct Levellers {
        CAgc agc;
        CAgcWide agcWide;

        /// Whether the AGC that `to` runs reads the programme otherwise than the one that `from` runs.
        static bool Differ(const Settings& from, const Settings& to) noexcept {
            if (from.present.wideAgc != to.present.wideAgc) return true;
            return to.present.wideAgc ? (CAgcWide::SameLanes(from.agcWide, to.agcWide) == 0).any()
                                      : (CAgc::SameLanes(from.agc, to.agc) == 0).any();
        }

        /// See `CAgc::Rehear`; the AGC that `settings` run.
        void Rehear(ConstStereoBlock block, bool standby, bool voice, const Settings& settings) noexcept {
            if (settings.present.wideAgc) {
                agcWide.Rehear(block, voice, settings.agcWide);
            } else {
                agc.Rehear(block, standby, voice, settings.agc);
            }
        }

        /// See `CAgc::StartOver`; both AGCs.
        void StartOver() noexcept {
            agc.StartOver();
            agcWide.StartOver();
        }
    };

    /// This path's AGCs, carried from `from` to `to` as `CarryGains` carries them, into `into`. Audio thread.
    void CarryAgcs(const Settings& from, const Settings& to, Levellers& into) const noexcept {
        into.agc = std::get<Front>(parts_).agc;
        into.agcWide = std::get<Front>(parts_).agcWide;
        CarryAgcs(from, to, into.agc, into.agcWide);
    }

    /// Moves the levellers' gains, which followed the programme on the settings `from`, to where they would stand on
    /// it with `to`, for a new sound that takes on this path's state. Audio thread.
    /// Where the new settings choose the other AGC, it takes on the gains of the one that ran. The six bands come in
    /// as much louder as the AGC now passes more, so their gains are carried from the level that they will read.
    /// The parametric equaliser, whose widest bells ring longer than a new sound settles, starts again from silence
    /// where its bells change. The final limiter takes its drive at once, inside the settle, rather than rise to it.
    void CarryGains(const Settings& from, const Settings& to) noexcept {
        CarryUpToBands(from, to);
        CarryAfterBands(from, to);
    }

    /// The part of `CarryGains` for the stages up to the six bands, for a new path that reads the programme again
    /// through them before it is heard. `reheard`, where given, are the AGCs carried by `CarryAgcs` and since given
    /// the programme again with `to`; the tone effects have then started over already (`StartToneFxOver`). Where
    /// `bandsLater`, the six bands are carried on the new settings alone, and
    /// the returned gap, how much more the new AGC passes into each band, is left for `CarryBands`. Where `resting`,
    /// the chain rests in full bypass, and the six bands are held as `CBandProcess::CarryGains` holds them then.
    /// Where `bandsRead`, the six bands have read the programme on `to` already (`CarryBandsAhead`), and stay.
    BandLanes CarryUpToBands(const Settings& from, const Settings& to, const Levellers* reheard = nullptr,
                             bool bandsLater = false, bool resting = false, bool bandsRead = false) noexcept {
        const BandLanes before = AgcPassing(from, to.sixBands);
        auto& [front, bands, shaping, back] = parts_;
        CarryAgcs(from, to, front.agc, front.agcWide);
        if (reheard && from.present.wideAgc == to.present.wideAgc) {
            TakeReheard(front.agc, reheard->agc, CAgc::SameLanes(from.agc, to.agc));
            TakeReheard(front.agcWide, reheard->agcWide, CAgcWide::SameLanes(from.agcWide, to.agcWide));
        } else if (reheard) {
            front.agc = reheard->agc;
            front.agcWide = reheard->agcWide;
        }
        const BandLanes agcGap = AgcPassing(to, to.sixBands) / before.max(kLevelFloor);
        if (!bandsRead) {
            bands.sixBands.CarryGains(from.sixBands, to.sixBands, bandsLater ? BandLanes::Ones() : agcGap, resting);
        }
        front.agcFadeCarried = true;
        if (!reheard) front.toneFx.StartOver(from.toneFx, to.toneFx);
        return bandsLater ? agcGap : BandLanes::Ones();
    }

    /// Takes on `highpass`, which has read the programme up to where this path's stages stand, for a new sound whose
    /// own input highpass ran otherwise or not at all. Audio thread.
    void TakeHighpass(const CInputHighpass& highpass) noexcept { std::get<Front>(parts_).highpass = highpass; }

    /// The stages before the six bands that the carry does not count, the input highpass, the tone effects and the
    /// width, with the bands' crossover, apart from a path: a change reads the same programme through two sounds'
    /// to hear how much louder one's tone effects, width and crossover pass it into each band than the other's.
    struct FrontReader {
        CInputHighpass highpass;
        CToneFx toneFx;
        CStereoWidth stereoWidth;
        CCrossover6 crossover;
        BandLanes power = BandLanes::Zero();  ///< what came into each band, summed over the frames read
        /// Where it is set, the reader also follows how deep the six bands' gains go on what it reads, as the AGC
        /// passes it this many times as loud.
        std::optional<BandLanes> attackGain;
        CBandProcess::AttackReading attack;
    };

    /// A reader takes on the state of those stages now, but reads a stretch of the past, up to seconds old: it first
    /// runs in over this much of the programme before that stretch, uncounted, so that its filters hold that
    /// programme where the count begins, and not the present. Taken after a loud present and counted from a quiet
    /// stretch at once, the lowest bands read what the input highpass still rang of it: 13 dB louder, the same after
    /// 62 ms of run-in, 3 dB after 125 ms, and within 1 dB after 250 ms. Two sounds' readers of the same stages,
    /// counted at once from their paths' two present states, read the lowest band up to 1.35 dB apart; run in, alike.
    /// At 0.25 s the reading, at what a chunk may spend on it, ended inside the stretch over which a change finds
    /// the lag at chunks 128 and 256; 0.24 s ends before it at every chunk size.
    static constexpr std::int64_t kFrontRunInFrames = kChainRateHz * 6 / 25;
    /// The twelfth-order highpass rings that long. The tone effects, the width and the crossover forget the present
    /// sooner: they run in over only the last this many frames of it (`FrontPass::RunIn`), and the highpass alone,
    /// a sixth of what a reader costs, runs in over the rest (`FrontPass::Highpass`). Over 25 ms the tone effects
    /// still passed up to 19 dB too much into the lowest bands; over 50 ms, within 1 dB.
    static constexpr std::int64_t kFrontStagesRunInFrames = kChainRateHz / 20;
    enum class FrontPass { Highpass, RunIn, Count };

    /// `reader` takes on this path's state of those stages, with the crossover on its edges now and the tone effects
    /// heard as the settings it reads on have them, not on their way in or out, and has read nothing yet. Audio
    /// thread.
    void TakeFront(FrontReader& reader) const noexcept;

    /// `reader` reads `block` on `settings`, its highpass on `highpassSettings`, and on a `FrontPass::Count`, adds
    /// what comes into each band: the programme as it came in, without the AGC's gain, which the carry counts apart.
    /// A run-in only runs its stages, or its highpass alone, in. Audio thread.
    static void ReadFront(FrontReader& reader, StereoBlock block, const Settings& settings,
                          const CInputHighpass::Settings& highpassSettings, FrontPass pass) noexcept;

    /// `ReadFront` in two steps, so that a second reader can take what the first one's highpass passes: the highpass
    /// alone, and then the rest on a block that has been through it. Audio thread.
    static void ReadFrontHighpass(FrontReader& reader, StereoBlock block,
                                  const CInputHighpass::Settings& highpassSettings) noexcept;
    static void ReadFrontPastHighpass(FrontReader& reader, StereoBlock block, const Settings& settings,
                                      FrontPass pass) noexcept;

    /// The six bands, not heard yet, carried on `settings` for an input `inputGain` times as loud as they have read,
    /// less what their gains have `moved` towards it since they began to hear it (`CBandProcess::CarryGainsLeft`).
    /// `thresholdMove`, where given, is how far their thresholds moved with the balance (`CarryBandBalance`).
    void CarryBands(const Settings& settings, const BandLanes& inputGain, const BandLanes& moved,
                    const BandLanes& thresholdMove = BandLanes::Ones()) noexcept {
        std::get<Bands>(parts_).sixBands.CarryGainsLeft(settings.sixBands, inputGain, moved, thresholdMove);
    }

    /// How long this path's tone effects have not been heard, in frames.
    std::size_t ToneFxOffFrames() const noexcept { return std::get<Front>(parts_).toneFx.OffFrames(); }

    /// The smoothed band levels that the six bands' balance is measured on.
    BandLanes BandBalanceLevels() const noexcept { return std::get<Bands>(parts_).sixBands.BalanceLevels(); }

    /// The six bands' balance, not heard yet, carried on `settings` for bands that come in `inputGain` times as loud
    /// as they read them before the last `frames` frames, when their levels stood at `earlier` (`BandBalanceLevels`);
    /// `meters` are this path's. Returns how many times higher each band's threshold stands with it.
    BandLanes CarryBandBalance(const Settings& settings, const BandLanes& earlier, std::int64_t frames,
                               const BandLanes& inputGain, Meters& meters) noexcept {
        return std::get<Bands>(parts_).sixBands.CarryBalance(earlier, frames, inputGain, settings.sixBands,
                                                             meters.sixBands);
    }

    /// `reader` follows how deep this path's six bands on `settings` go on what it reads, as this path's AGC passes
    /// it now. Audio thread, after `TakeFront`.
    void ReadBandAttack(FrontReader& reader, const Settings& settings) const noexcept {
        reader.attackGain = AgcPassing(settings, settings.sixBands);
    }

    /// `reader` stands as this path's stages before the six bands, and its six bands' attack, stand before their first
    /// frame, for a reading of the programme from there: it takes on the stages of `fresh`, a reader made off the
    /// audio thread that has read nothing, since a reader made here would take memory for their delay lines. Audio
    /// thread.
    static void StartFrontOver(FrontReader& reader, const FrontReader& fresh) noexcept {
        reader.highpass = fresh.highpass;
        reader.toneFx = fresh.toneFx;
        reader.stereoWidth = fresh.stereoWidth;
        reader.crossover = fresh.crossover;
        reader.power.setZero();
        reader.attackGain.reset();
        CBandProcess::StartReadingOver(reader.attack);
    }

    /// `reader` follows how deep the six bands on `settings` go on what it reads, as `agcs` pass it now. Audio thread.
    static void ReadBandAttack(FrontReader& reader, const Levellers& agcs, const Settings& settings) noexcept {
        reader.attackGain = AgcPassing(agcs.agc, agcs.agcWide, settings, settings.sixBands);
    }

    /// The six bands, not heard yet, where `reader`, which read all the programme from their first frame, left them
    /// (`CBandProcess::TakeAttack`), `frames` after the end of what it read.
    void TakeBandAttack(const FrontReader& reader, const Settings& from, const Settings& to, int frames) noexcept {
        std::get<Bands>(parts_).sixBands.TakeAttack(reader.attack, from.sixBands, to.sixBands, frames);
    }

    /// The six bands, not heard yet, held where `reader` left them (`CBandProcess::HoldToAttack`), `frames` after
    /// the end of what it read.
    void HoldBandsToAttack(const FrontReader& reader, const Settings& from, const Settings& to, int frames) noexcept {
        std::get<Bands>(parts_).sixBands.HoldToAttack(reader.attack, from.sixBands, to.sixBands, frames);
    }

    /// As `CarryUpToBands` with `fresh`, AGCs carried by `CarryAgcs` that have heard nothing yet, and the six bands'
    /// compressor as it stands before its first frame, for a new path whose stages up to the six bands read all the
    /// programme there has been again from its first frame, on `to`. Audio thread.
    void StartOverUpToBands(const Settings& from, const Settings& to, Levellers& fresh) noexcept {
        CarryAgcs(from, to, fresh);
        fresh.StartOver();
        StartToneFxOver(from, to);
        CarryUpToBands(from, to, &fresh);
        std::get<Bands>(parts_).sixBands.StartOver();
    }

    /// The six bands' look-ahead with the gain it has before its first frame, for a new path that reads all the
    /// programme there has been again, limiters and all. Its delay line still holds the old sound's last frames, which
    /// the reading pushes out in its first block, unheard. Audio thread.
    void StartBandLookaheadOver() noexcept { std::get<Bands>(parts_).sixBands.GetLookahead().StartOver(); }

    /// Where the six bands' gains stand.
    BandLanes BandGains() const noexcept { return std::get<Bands>(parts_).sixBands.BandGains(); }

    /// The six bands' look-ahead, not heard yet, no deeper than `old`'s lifted by as much as this path's six bands
    /// press deeper than `old`'s, the two channels of a band alike: the peaks that set the old depth come into it that
    /// much quieter. In a pause the settle reads nothing of that, and carried from light bands into heavy ones at
    /// the old depth, the lowest three bands' lanes held 15 to 20 dB under their own run's and rose at their release
    /// once heard, 6 to 8 dB under both presets' own runs on the first word. Audio thread.
    void LiftBandLookahead(const CProcessingPath& old) noexcept { LiftBandLookahead(old, BandLanes::Zero()); }

    /// The same, while this path settles unheard, in the lanes where `old`'s look-ahead lets go at its full release,
    /// `oldRelease`: the peaks that set its depth have passed, and the settle, judged by the peaks' level in a quiet
    /// stretch, pulls a lifted lane back down to the old depth. A light TZ II preset into a heavy one 1.6 s after the
    /// start came in with the lowest two bands' look-ahead at -18.4 and -13.0 dB, against its own run's -1.9 and
    /// -0.2, and the first word 5.4 dB under both presets' own runs. Where the old lane presses on a word, its depth
    /// is the programme's and the settle's reading stands: lifted there, loads onto loud music came in up to 5.3 dB
    /// under. Audio thread.
    void LiftBandLookahead(const CProcessingPath& old, const BandLanes& oldRelease) noexcept {
        auto& core = std::get<Bands>(parts_).sixBands.GetLookahead().GetCore();
        const auto& oldCore = std::get<Bands>(old.parts_).sixBands.GetLookahead().GetCore();
        const BandLanes deeper = old.BandGains() / BandGains().max(kLevelFloor);
        const BandLanes both = deeper.min(SwapChannels(deeper));
        const BandLanes lifted = Select(Less(BandLanes::Ones(), both), oldCore.Gain() * both, core.Gain());
        const BandLanes letGo = Select(Less(oldCore.Step(), oldRelease), core.Gain(), lifted);
        core.SetGain(Less(core.Gain(), letGo), letGo);
    }

    /// The rest of `CarryGains`, for the stages after the six bands.
    void CarryAfterBands(const Settings& from, const Settings& to) noexcept {
        std::get<Shaping>(parts_).paramEq.StartOver(from.paramEq, to.paramEq);
        std::get<Back>(parts_).finalLimiter.SkipGlide();
    }

    /// For settings that come in while the path is not heard: what would glide to them takes them at once, so that
    /// the path stands on them when it is heard again. Audio thread.
    void SkipGlides() noexcept {
        std::get<Bands>(parts_).sixBands.SkipGlide();
        std::get<Shaping>(parts_).bandLimiter.SkipGlide();
        std::get<Shaping>(parts_).paramEq.SkipGlide();
        std::get<Back>(parts_).finalLimiter.SkipGlide();
    }

    /// The cores of the two look-ahead limiters, the six bands' and the final one's, for a change that sets a new
    /// sound's from an old one's while it settles.
    auto& BandLookaheadCore() noexcept { return std::get<Bands>(parts_).sixBands.GetLookahead().GetCore(); }
    const auto& BandLookaheadCore() const noexcept { return std::get<Bands>(parts_).sixBands.GetLookahead().GetCore(); }
    auto& FinalLookaheadCore() noexcept { return std::get<Back>(parts_).finalLimiter.GetCore(); }
    const auto& FinalLookaheadCore() const noexcept { return std::get<Back>(parts_).finalLimiter.GetCore(); }

    /// Every stage counts, whether or not it runs.
    static int GetLatency(const Settings& settings);
    /// How far the stages hold the sound back, as their filters' nominal delays give it: the latency, less what counts
    /// in the latency reported but holds nothing back. That is a six-band look-ahead that the preset's mode leaves
    /// out, and the final limiter's look-ahead and clipper where they are off.
    static int GetDelay(const Settings& settings);
    /// `GetDelay` of the stages up to the insert point before the clipper.
    static int GetHeadDelay(const Settings& settings);

    static void Report(const Meters& meters, const Settings& settings, const PresetRecord& preset, VuRecord& vu);

    /// The stages up to the insert point before the clipper.
    void ProcessHead(StereoBlock block, Cues cues, const Settings& settings, Meters& meters) noexcept {
        for (int part = 0; part < kHeadParts; ++part) ProcessPart(block, cues, settings, meters, part);
    }

    /// The stages from the bass clipper on; they read the voice detector's verdict in `meters`.
    void ProcessTail(StereoBlock block, Cues cues, const Settings& settings, Meters& meters) noexcept {
        for (int part = kHeadParts; part < kParts; ++part) ProcessPart(block, cues, settings, meters, part);
    }

    /// Runs one part's stages; the parts after the first read the voice detector's verdict in `meters`.
    void ProcessPart(StereoBlock block, Cues cues, const Settings& settings, Meters& meters, int part) noexcept;

    /// For a new sound whose AGC reads the programme apart: `block`, after the input highpass, goes through the
    /// AGC of `agcs` that `settings` choose, apart from the path, and then through this path's tone effects, width
    /// and six bands' crossover, which take in the new AGC's sound; the bands and the stages after them hear none of
    /// it. Audio thread.
    /// Where `withBands`, the six bands run on it whole instead, unheard.
    void FillFront(StereoBlock block, bool standby, bool voice, const Settings& settings, Levellers& agcs,
                   bool withBands = false) noexcept;

    /// The six bands, carried from `from` onto `to` as a load while the chain rests in full bypass carries them, for
    /// the sound of `agcs`, which stand apart from the path on `to`, before they read the programme through those
    /// in `FillFront` from `earlierFrames` before the frame where the path's bands stand. Audio thread.
    void CarryBandsAhead(const Settings& from, const Settings& to, const Levellers& agcs,
                         std::int64_t earlierFrames) noexcept {
        const BandLanes before = AgcPassing(from, to.sixBands);
        const BandLanes after = AgcPassing(agcs.agc, agcs.agcWide, to, to.sixBands);
        std::get<Bands>(parts_).sixBands.CarryGains(from.sixBands, to.sixBands, after / before.max(kLevelFloor), true,
                                                    static_cast<float>(earlierFrames));
    }

    /// The tone effects' bells that `to` moves from `from` start again from silence, as `CarryUpToBands` has them
    /// do, for a new sound whose front stages read the programme before the carry. Audio thread.
    void StartToneFxOver(const Settings& from, const Settings& to) noexcept {
        std::get<Front>(parts_).toneFx.StartOver(from.toneFx, to.toneFx);
    }

    /// The frames by which the stages from the bass clipper on delay the sound, whether or not they run.
    static int GetTailLatency(const Settings& settings) noexcept;
    /// `GetDelay` of the stages from the bass clipper on: their latency less the final limiter's sections that are
    /// off.
    static int GetTailDelay(const Settings& settings) noexcept;

private:
    static void CarryAgcs(const Settings& from, const Settings& to, CAgc& agc, CAgcWide& agcWide) noexcept {
        if (from.present.wideAgc == to.present.wideAgc) {
            agc.CarryGains(from.agc, to.agc);
            agcWide.CarryGains(from.agcWide, to.agcWide);
        } else if (to.present.wideAgc) {
            agcWide.TakeOver(agc, from.agc, to.agcWide);
        } else {
            agc.TakeOver(agcWide, from.agcWide, to.agc);
        }
    }

    /// The share of the chosen AGC's effect heard.
    float AgcHeard(const Settings& settings) const noexcept {
        const Front& front = std::get<Front>(parts_);
        return settings.present.wideAgc ? front.agcWide.Heard() : front.agc.Heard();
    }

    /// What a stage passing `passing` passes while `share` of its effect is heard, mixed with the signal as it is.
    static BandLanes HeardShare(const BandLanes& passing, float share) noexcept { return 1 + share * (passing - 1); }

    /// Behind an AGC's own fade the six bands glide over twice the fade's length where the level into any of them
    /// falls: moving as fast as the fade, on the stereo tones in TZ III they made the switch on read -59 dBFS above
    /// 6 kHz against -69 steady; over twice its length -60, while the level dips some 3 dB as they lag it. Where it
    /// rises in every band they keep pace with the fade: lagging it, they let the level through as much as 1.8 dB hot,
    /// and the clipper behind them read -57 dBFS against -69 where the wide AGC, taking 7 dB off, was switched off in
    /// TZ III 2x6.
    static constexpr float kBandGlideFades = 2;
    static constexpr float kBandGlideFadesRising = 1;

    /// An AGC switched on or off fades its effect in or out over 20 ms: for the six bands behind it a step of level
    /// as large as its gain, which they would follow only at their own rates, for seconds where the step takes the
    /// programme down. Switched on after a rest, the sound came in 3 to 5 dB under its run without the switch for
    /// 3.5 s, as the bands had pressed as much harder on the programme the AGC no longer took down. So as its share
    /// starts to move, the bands are carried for the level it will pass at the fade's end, as they are for a new
    /// preset's AGC: off, they stand where they would with no AGC before them, and back on, where they would had it
    /// run all along, or where they stopped after a short rest. The gain heard glides there frame by frame: carried
    /// anew at each block's edge it stepped, and the switch clicked above 6 kHz (-54 dBFS against -71). Only while the
    /// bands are heard whole and the AGC follows the programme while off: at the bypass switch both come back from
    /// rest together, and the bands catch up by themselves. A new sound's bands were carried for where its AGC's fade
    /// is going (`CarryGains`), and follow it no further.
    void FollowAgcSwitch(const Settings& settings, std::size_t frames) noexcept {
        auto& [front, bands, shaping, back] = parts_;
        const float heard = AgcHeard(settings);
        const bool wanted = settings.present.wideAgc ? settings.agcWide.on : settings.agc.core.on;
        const float goal = wanted ? 1.0f : 0.0f;
        const bool listening = settings.present.wideAgc ? settings.agcWide.listening : settings.agc.core.listening;
        const auto glideFrames = [](float fades, float share) {
            return static_cast<int>(std::ceil(fades * share * CSwitchFade<2>::kRampFrames));
        };
        if (front.agcFadeCarried) {
            front.agcFadeCarried = heard != goal;
        } else if (front.agcHeard && heard != *front.agcHeard && front.agcGlideGoal != goal && listening &&
                   bands.sixBands.IsCompressing()) {
            // From where the fade stood before this block, over what is left of it.
            const float from = *front.agcHeard;
            const BandLanes passing = AgcPassing(settings, settings.sixBands, true);
            const BandLanes glide = HeardShare(passing, goal) / HeardShare(passing, from).max(kLevelFloor);
            // Rising in every lane, the level has nothing for the detector to read as after the fade.
            const bool rising = (glide >= 1).all() && (glide > 1).any();
            bands.sixBands.GlideGains(
                settings.sixBands, glide,
                glideFrames(rising ? kBandGlideFadesRising : kBandGlideFades, std::abs(goal - from)));
            front.agcGlideGoal = goal;
            if (rising) {
                front.agcReadShare.reset();
            } else {
                front.agcReadShare = from;
            }
        }
        if (front.agcReadShare && *front.agcReadShare != goal && listening && bands.sixBands.IsCompressing()) {
            // Where the fade takes the level down, the bands read it as it will stand at the fade's end, over as long
            // as their gains glide, which the sound through the filters ahead of their detector has reached by then.
            // Read as it came, a bass band's half waves from before the switch and from the fade held its detector
            // 2.9 dB hot for 70 ms after a wide-band AGC came back in "TZ II - NW 19", so that it fell from the gain
            // carried for the new level onto the old one, and stood 2.8 dB under for a second.
            const float before = *front.agcReadShare;
            const float step = static_cast<float>(frames) / static_cast<float>(glideFrames(kBandGlideFades, 1));
            const float now = goal > before ? std::min(goal, before + step) : std::max(goal, before - step);
            const BandLanes passing = AgcPassing(settings, settings.sixBands, true);
            bands.sixBands.ReadAsAfterFade(
                (HeardShare(passing, now) / HeardShare(passing, before).max(kLevelFloor)).min(1),
                (HeardShare(passing, goal) / HeardShare(passing, now).max(kLevelFloor)).min(1));
            front.agcReadShare = now;
        }
        if (front.agcReadShare == goal || !listening) front.agcReadShare.reset();
        if (heard == goal) front.agcGlideGoal.reset();
        front.agcHeard = heard;
    }

    /// What the AGC that `settings` choose passes into each of the six bands `bands`; where `evenOff`, what it would
    /// pass were it on.
    BandLanes AgcPassing(const Settings& settings, const CSixBandSection::Settings& bands,
                         bool evenOff = false) const noexcept {
        const Front& front = std::get<Front>(parts_);
        return AgcPassing(front.agc, front.agcWide, settings, bands, evenOff);
    }

    /// The same for the AGCs `agc` and `agcWide`.
    static BandLanes AgcPassing(const CAgc& agc, const CAgcWide& agcWide, const Settings& settings,
                                const CSixBandSection::Settings& bands, bool evenOff = false) noexcept {
        BandLanes passing = BandLanes::Ones();
        Lanes<2> wide = evenOff ? agcWide.PassingOn(settings.agcWide) : agcWide.Passing(settings.agcWide);
        Lanes<4> split = evenOff ? agc.PassingOn(settings.agc) : agc.Passing(settings.agc);
        // An AGC on mid and side feeds bands on left and right (or the other way round) a blend of its two lanes'
        // gains in each channel, weighed by how much of the programme each lane carries. Taken lane for lane, a
        // lane the programme leaves empty, the mid of a programme in anti-phase, lent a band its idle gain.
        const bool matrixed = settings.present.wideAgc ? settings.agcWide.matrixed : settings.agc.core.matrixed;
        if (matrixed != bands.crossover.midSide) {
            const auto blend = [](auto gains, const auto& levels) {
                for (int pair = 0; pair < static_cast<int>(gains.size()); pair += 2) {
                    const auto powers = LanePowers::OfLevels(levels[pair], levels[pair + 1]);
                    if (powers.NothingRead()) continue;
                    gains[pair] = gains[pair + 1] = powers.Blend(gains[pair], gains[pair + 1]);
                }
                return gains;
            };
            if (settings.present.wideAgc) {
                wide = blend(wide, agcWide.Leveller().LevelsRead());
            } else {
                split = blend(split, agc.Leveller().LevelsRead());
            }
        }
        for (std::size_t band = 0; band < kProcessBands; ++band) {
            const bool upper = bands.centresHz[band] >= settings.agc.splitHz;
            passing.segment<2>(2 * static_cast<int>(band)) =
                settings.present.wideAgc ? wide : BandOf(split, upper ? 1 : 0);
        }
        return passing;
    }

    // The stages of each part, held together so that a part's state is copied whole: a stage added to a part cannot
    // be left out of its copy, and one held outside the parts does not compile.
    struct Front {
        CInputHighpass highpass;
        CMonoDetect monoDetect;
        CAgc agc;
        CAgcWide agcWide;
        CToneFx toneFx;
        CStereoWidth stereoWidth;
        /// The share of the chosen AGC's effect heard at the end of the last block, once the AGC has run.
        std::optional<float> agcHeard;
        /// The six bands were carried for where the AGC's fade is going, which it has not reached yet.
        bool agcFadeCarried = false;
        /// Where the AGC's own fade on air goes, while the six bands glide to what it will pass there.
        std::optional<float> agcGlideGoal;
        /// How far the six bands' detector takes the AGC's fade as come, behind it, while the fade takes the level
        /// into them down.
        std::optional<float> agcReadShare;
    };
    struct Bands {
        CSixBandSection sixBands;
    };
    struct Shaping {
        CBandLimiter bandLimiter;
        CParamEq paramEq;
    };
    struct Back {
        CBassClipper bassClipper;
        CFinalLimiter finalLimiter;
        CGainRamp<2> outputGain;
    };
    using Parts = std::tuple<Front, Bands, Shaping, Back>;
    static_assert(std::tuple_size_v<Parts> == kParts);
    static_assert(std::is_same_v<std::tuple_element_t<kBandsPart, Parts>, Bands>);

    Parts parts_;
};

}  // namespace vantik::dsp
