#include "dsp/frame/processing_path.h"

#include <algorithm>

namespace vantik::dsp {
namespace {

float OutputGain(const SettingsRecord& station) {
    constexpr float kTruePeakMarginDb = -1.7f;
    const bool protect = station.r128.on && station.r128.truepeak_protect;
    return DbToLinear(protect ? std::min(station.gain.out, kTruePeakMarginDb) : station.gain.out);
}

}  // namespace

CProcessingPath::Settings CProcessingPath::Prepare(const PresetRecord& preset, const SettingsRecord& station,
                                                   const StageContext& context) {
    const StagePresence present = PresenceIn(preset);
    return {.present = present,
            .highpass = CInputHighpass::Prepare(context),
            .monoDetect = CMonoDetect::Prepare(station.monodetect, context),
            .agc = CAgc::Prepare(preset.agc, OnlyIf(!present.wideAgc, context)),
            .agcWide = CAgcWide::Prepare(preset.agcwide, OnlyIf(present.wideAgc, context)),
            .toneFx = CToneFx::Prepare(preset.tonefx, OnlyIf(present.toneFx, context)),
            .stereoWidth = CStereoWidth::Prepare(preset.stereofx, context),
            .sixBands = CSixBandSection::Prepare(preset, context),
            .bandLimiter = CBandLimiter::Prepare(preset.bandlim, OnlyIf(present.bandLimiter, context)),
            .paramEq = CParamEq::Prepare(preset.parameq, context),
            .bassClipper = CBassClipper::Prepare(preset.bassclip, context),
            .finalLimiter = CFinalLimiter::Prepare(preset.limiter, context),
            .outputGain = OutputGain(station)};
}

int CProcessingPath::GetLatency(const Settings& settings) {
    return CInputHighpass::GetLatency(settings.highpass) + CAgc::GetLatency() + CToneFx::GetLatency(settings.toneFx) +
           CSixBandSection::GetLatency(settings.sixBands) + CBandLimiter::GetLatency(settings.bandLimiter) +
           CParamEq::GetLatency(settings.paramEq) + GetTailLatency(settings);
}

int CProcessingPath::GetTailLatency(const Settings& settings) noexcept {
    return CBassClipper::GetLatency() + CFinalLimiter::GetLatency(settings.finalLimiter);
}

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

void CProcessingPath::ProcessPart(StereoBlock block, Cues cues, const Settings& settings, Meters& meters,
                                  int part) noexcept {
    const bool& voice = meters.monoDetect.mono;
    switch (part) {
        case 0:
            highpass_.Process(block, settings.highpass, meters.highpass);
            monoDetect_.Process(block, settings.monoDetect, meters.monoDetect);
            // The preset chooses one of the two, and each fades its own effect in and out.
            MeterWhilePresent(!settings.present.wideAgc, meters.agc, [&](CAgc::Meters& readings) {
                agc_.Process(block, cues.standby, voice, settings.agc, readings);
            });
            MeterWhilePresent(settings.present.wideAgc, meters.agcWide, [&](CAgcWide::Meters& readings) {
                agcWide_.Process(block, voice, settings.agcWide, readings);
            });
            toneFx_.Process(block, settings.toneFx, meters.toneFx);
            stereoWidth_.Process(block, settings.stereoWidth, meters.stereoWidth);
            break;
        case 1:
            sixBands_.Process(block, cues.standby, voice, settings.sixBands, meters.sixBands);
            break;
        case 2:
            MeterWhilePresent(settings.present.bandLimiter, meters.bandLimiter, [&](CBandLimiter::Meters& readings) {
                bandLimiter_.Process(block, settings.bandLimiter, readings);
            });
            paramEq_.Process(block, settings.paramEq);
            break;
        default:
            bassClipper_.Process(block, settings.bassClipper, meters.bassClipper);
            finalLimiter_.Process(block, {cues.processing, voice, cues.loudnessGain}, settings.finalLimiter,
                                  meters.finalLimiter);
            outputGain_.Apply(block, settings.outputGain);
    }
}

void CProcessingPath::CopyPart(const CProcessingPath& other, int part) noexcept {
    switch (part) {
        case 0:
            highpass_ = other.highpass_;
            monoDetect_ = other.monoDetect_;
            agc_ = other.agc_;
            agcWide_ = other.agcWide_;
            toneFx_ = other.toneFx_;
            stereoWidth_ = other.stereoWidth_;
            break;
        case 1:
            sixBands_ = other.sixBands_;
            break;
        case 2:
            bandLimiter_ = other.bandLimiter_;
            paramEq_ = other.paramEq_;
            break;
        default:
            bassClipper_ = other.bassClipper_;
            finalLimiter_ = other.finalLimiter_;
            outputGain_ = other.outputGain_;
    }
}

}  // namespace vantik::dsp
