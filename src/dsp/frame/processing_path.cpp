/*
 * Turns a preset and the station settings into stage settings, and runs a block through the stages
 * in place, in four parts. Prepare comes first; its result then drives processing, the latency
 * sums and the readers. ProcessPart expects the parts in ascending order with one Meters record,
 * because the later ones read the voice verdict that part 0 leaves there. FillFront and the
 * ReadFront functions run some of the same stages on programme that is not heard, with throwaway
 * meters, so that a new sound can be brought up to it or measured on it.
 */
#include "dsp/frame/processing_path.h"

#include <algorithm>
#include <utility>

namespace vantik::dsp {
namespace {

float OutputGain(const SettingsRecord& station) {
    constexpr float kTruePeakMarginDb = -1.7f;
    const bool protect = station.r128.on && station.r128.truepeak_protect;
    return DbToLinear(protect ? std::min(station.gain.out, kTruePeakMarginDb) : station.gain.out);
}

}  // namespace

// Stages that the preset leaves out get settings too, since they still run to fade their effect
// out; OnlyIf passes their absence on through the context. Both AGCs are therefore prepared,
// though just one is chosen.
CProcessingPath::Settings CProcessingPath::Prepare(const PresetRecord& preset, const SettingsRecord& station,
                                                   const StageContext& context) {
    const StagePresence present = PresenceIn(preset);
    // The bells after the six bands rise no faster than the final limiter's look-ahead can lower its gain.
    const float followedByTheLimiter = CFinalLimiter::FollowedRiseDbPerSecond(preset.limiter);
    return {.present = present,
            .highpass = CInputHighpass::Prepare(context),
            .monoDetect = CMonoDetect::Prepare(station.monodetect, context),
            .agc = CAgc::Prepare(preset.agc, OnlyIf(!present.wideAgc, context)),
            .agcWide = CAgcWide::Prepare(preset.agcwide, OnlyIf(present.wideAgc, context)),
            .toneFx = CToneFx::Prepare(preset.tonefx, OnlyIf(present.toneFx, context)),
            .stereoWidth = CStereoWidth::Prepare(preset.stereofx, context),
            .sixBands = CSixBandSection::Prepare(preset, context),
            .bandLimiter = CBandLimiter::Prepare(preset.bandlim, OnlyIf(present.bandLimiter, context)),
            .paramEq = CParamEq::Prepare(preset.parameq, context, followedByTheLimiter),
            .bassClipper = CBassClipper::Prepare(preset.bassclip, context),
            .finalLimiter = CFinalLimiter::Prepare(preset.limiter, context),
            .outputGain = OutputGain(station)};
}

int CProcessingPath::GetLatency(const Settings& settings) {
    // CAgc's latency counts even where the wide AGC is chosen, so the sum does not depend on that
    // choice.
    return CInputHighpass::GetLatency(settings.highpass) + CAgc::GetLatency() + CToneFx::GetLatency(settings.toneFx) +
           CSixBandSection::GetLatency(settings.sixBands) + CBandLimiter::GetLatency(settings.bandLimiter) +
           CParamEq::GetLatency(settings.paramEq) + GetTailLatency(settings);
}

int CProcessingPath::GetDelay(const Settings& settings) {
    return GetHeadDelay(settings) + GetTailDelay(settings);
}

int CProcessingPath::GetHeadDelay(const Settings& settings) {
    const auto& lookahead = settings.sixBands.lookahead;
    // Switched off, the look-ahead still delays by offDelayFrames, and just the rest of its
    // latency is idle. With a latency of 96 frames and an offDelayFrames of 32, 64 frames come off
    // the head's latency; switched on, none do.
    const int idle =
        lookahead.on ? 0 : CBandLookahead::GetLatency(lookahead) - static_cast<int>(lookahead.offDelayFrames);
    return GetLatency(settings) - GetTailLatency(settings) - idle;
}

int CProcessingPath::GetTailDelay(const Settings& settings) noexcept {
    return GetTailLatency(settings) - CFinalLimiter::GetIdleLatency(settings.finalLimiter);
}

int CProcessingPath::GetTailLatency(const Settings& settings) noexcept {
    return CBassClipper::GetLatency() + CFinalLimiter::GetLatency(settings.finalLimiter);
}

// Both AGCs report whichever one is chosen. The one left out shows the readings it had when it
// left, because ProcessPart runs it on a copy of its meters.
void CProcessingPath::Report(const Meters& meters, const Settings& settings, const PresetRecord& preset, VuRecord& vu) {
    CInputHighpass::Report(meters.highpass, vu.in);
    CMonoDetect::Report(meters.monoDetect, settings.monoDetect, vu.settings.monodetect);
    CAgc::Report(meters.agc, preset.agc, vu.agc);
    CAgcWide::Report(meters.agcWide, preset.agcwide, vu.agcwide);
    CToneFx::Report(meters.toneFx, preset.tonefx, vu.tonefx);
    CStereoWidth::Report(meters.stereoWidth, vu.stereofx);
    CSixBandSection::Report(meters.sixBands, preset, vu);
    CBandLimiter::Report(meters.bandLimiter, vu.bandlim);
    CBassClipper::Report(meters.bassClipper, vu.bassclip);
    CFinalLimiter::Report(meters.finalLimiter, preset.limiter, vu.limiter);
}

// Any part other than 0, 1 and 2 runs the last stages, so the caller must keep the number within
// kParts.
void CProcessingPath::ProcessPart(StereoBlock block, Cues cues, const Settings& settings, Meters& meters,
                                  int part) noexcept {
    // Read after the mono detector has run on the block, unless the block comes with a verdict of its own: both
    // arms are the same `bool`, so the reference sees the detector's verdict as part 0 sets it.
    const bool& voice = cues.voice ? *cues.voice : meters.monoDetect.mono;
    auto& [front, bands, shaping, back] = parts_;
    switch (part) {
        case 0:
            front.highpass.Process(block, settings.highpass, meters.highpass);
            front.monoDetect.Process(block, settings.monoDetect, meters.monoDetect);
            // The preset chooses one of the two, and each fades its own effect in and out.
            MeterWhilePresent(!settings.present.wideAgc, meters.agc, [&](CAgc::Meters& readings) {
                front.agc.Process(block, cues.standby, voice, settings.agc, readings);
            });
            MeterWhilePresent(settings.present.wideAgc, meters.agcWide, [&](CAgcWide::Meters& readings) {
                front.agcWide.Process(block, voice, settings.agcWide, readings);
            });
            // This has to follow both AGCs, since it compares the share of their effect heard now
            // with the share at the end of the last block. It has to precede the six bands, whose
            // gains it may set gliding for this same block.
            FollowAgcSwitch(settings, block.size());
            front.toneFx.Process(block, settings.toneFx, meters.toneFx);
            front.stereoWidth.Process(block, settings.stereoWidth, meters.stereoWidth);
            break;
        case kBandsPart:
            bands.sixBands.Process(block, cues.standby, voice, settings.sixBands, meters.sixBands);
            break;
        case 2:
            MeterWhilePresent(settings.present.bandLimiter, meters.bandLimiter, [&](CBandLimiter::Meters& readings) {
                shaping.bandLimiter.Process(block, settings.bandLimiter, readings);
            });
            shaping.paramEq.Process(block, settings.paramEq);
            break;
        default: {
            back.bassClipper.Process(block, settings.bassClipper, meters.bassClipper);
            // The rise comes from the band limiter's run in part 2 on this block. Where the preset
            // leaves that limiter out it still runs, but the final limiter is given ones instead.
            const StereoFrame rise =
                settings.present.bandLimiter ? shaping.bandLimiter.PeaksRise() : StereoFrame::Ones();
            back.finalLimiter.Process(block, {cues.processing, voice, cues.loudnessGain, rise}, settings.finalLimiter,
                                      meters.finalLimiter);
            // The gain comes after the final limiter, which therefore works on the level before
            // it.
            back.outputGain.Apply(block, settings.outputGain);
        }
    }
}

// Only the AGC in agcs that the settings choose runs, and this path's own two keep their state.
// The tone effects, width and six bands are the path's own and do move on, so a block passed twice
// would be taken in twice.
void CProcessingPath::FillFront(StereoBlock block, bool standby, bool voice, const Settings& settings, Levellers& agcs,
                                bool withBands) noexcept {
    if (settings.present.wideAgc) {
        CAgcWide::Meters unheard;
        agcs.agcWide.Process(block, voice, settings.agcWide, unheard);
    } else {
        CAgc::Meters unheard;
        agcs.agc.Process(block, standby, voice, settings.agc, unheard);
    }
    auto& [front, bands, shaping, back] = parts_;
    CToneFx::Meters toneFx;
    CStereoWidth::Meters stereoWidth;
    front.toneFx.Process(block, settings.toneFx, toneFx);
    front.stereoWidth.Process(block, settings.stereoWidth, stereoWidth);
    if (withBands) {
        CSixBandSection::Meters unheard;
        bands.sixBands.Process(block, standby, voice, settings.sixBands, unheard);
    } else {
        // The crossover's filters take in the sound, while the band gains stay where they were
        // carried.
        bands.sixBands.SplitOnly(block, standby, settings.sixBands);
    }
}

void CProcessingPath::TakeFront(FrontReader& reader) const noexcept {
    const auto& [front, bands, shaping, back] = parts_;
    reader.highpass = front.highpass;
    reader.toneFx = front.toneFx;
    // Switched back on, the path's tone effects come in over 25 ms, and a reader that took them as they were would
    // read a fifth of its stretch with less of their lift than the new sound holds from then on: in mode TZ the
    // bands were carried short of it, and the sound came in 1.6 dB loud for a second. It reads them as set from the
    // start.
    reader.toneFx.SkipFade();
    reader.stereoWidth = front.stereoWidth;
    reader.crossover = bands.sixBands.GetCrossover();
    reader.crossover.SkipGlide();
    reader.power.setZero();
    reader.attackGain.reset();
    reader.attack = {};
}

void CProcessingPath::ReadFront(FrontReader& reader, StereoBlock block, const Settings& settings,
                                const CInputHighpass::Settings& highpassSettings, FrontPass pass) noexcept {
    ReadFrontHighpass(reader, block, highpassSettings);
    // After a highpass-only pass, the reader's other stages still hold the state they had before
    // it.
    if (pass != FrontPass::Highpass) ReadFrontPastHighpass(reader, block, settings, pass);
}

void CProcessingPath::ReadFrontHighpass(FrontReader& reader, StereoBlock block,
                                        const CInputHighpass::Settings& highpassSettings) noexcept {
    CInputHighpass::Meters highpass;
    reader.highpass.Process(block, highpassSettings, highpass);
}

void CProcessingPath::ReadFrontPastHighpass(FrontReader& reader, StereoBlock block, const Settings& settings,
                                            FrontPass pass) noexcept {
    CToneFx::Meters toneFx;
    CStereoWidth::Meters stereoWidth;
    CCrossover6::Meters crossover;
    // The block must have been through a highpass already, this reader's or another's; the stages
    // overwrite it as they go.
    reader.toneFx.Process(block, settings.toneFx, toneFx);
    reader.stereoWidth.Process(block, settings.stereoWidth, stereoWidth);
    BandBuffer buffer;
    const BandBlock bands = buffer.First(block.size());
    reader.crossover.Split(block, bands, false, settings.sixBands.crossover, crossover);
    // A run-in has moved the filters on by now, which is all it is for; returning here keeps its
    // frames out of the power and the attack reading.
    if (pass != FrontPass::Count) return;
    // The sum carries on from block to block until the reader is reset: frames of 0.5 and 0.5 in a
    // lane add 0.25 each, so 0.5 in all. It is not a mean, so two readers compare only over the
    // same number of frames.
    for (const auto& frame : bands) reader.power += frame.square();
    if (reader.attackGain)
        CBandProcess::ReadAttack(reader.attack, bands, *reader.attackGain, settings.sixBands.process);
}

void CProcessingPath::CopyPart(const CProcessingPath& other, int part) noexcept {
    // The parts are all that the path holds.
    static_assert(sizeof(CProcessingPath) == sizeof(Parts));
    // std::get needs its index at compile time, so the fold compares the part with each index and
    // assigns just the match. Part 1 copies the six bands and leaves the other three alone; a
    // number outside 0 to 3 copies nothing.
    [&]<std::size_t... kIndex>(std::index_sequence<kIndex...>) {
        ((part == static_cast<int>(kIndex) ? void(std::get<kIndex>(parts_) = std::get<kIndex>(other.parts_)) : void()),
         ...);
    }
    (std::make_index_sequence<kParts>{});
}

}  // namespace vantik::dsp
