#include "dsp/stages/band_lookahead.h"

#include "dsp/filters/fidelity_tracker.h"
#include "dsp/stages/settling_gains.h"

namespace vantik::dsp {

CBandLookahead::Settings CBandLookahead::Prepare(const BandLookPreset& preset, bool present,
                                                 const StageContext& stationContext) {
    const StageContext context = OnlyIf(present, stationContext);
    const SetupPreset& setup = context.setup;
    const bool linked = setup.stereo_link || (setup.preset_mode == PresetMode::Tz3 && setup.band_matricing);
    const Core::Controls controls{
        .latencyMs = preset.latency,
        .speed = preset.factor,
        .attackDbPerSecond = PerBand(preset.attack),
        .releaseDbPerSecond = PerBand(preset.release),
        .view = linked ? LookaheadView::LinkedBlock : LookaheadView::BeforeNewest,
    };
    const BandLanes thresholdDb = PerBand(preset.threshold) + PerBand(preset.base_thres);
    const Core::Settings core = Core::Prepare(controls, kLongestDelayFrames);
    return {
        .on = preset.on && context.processing,
        .offDelayFrames = present ? core.delayFrames : 0,
        .fidelity = PerBandIf(preset.fidelity_on, preset.fidelity) / 100,
        .preGain = DbToLinear(PerBand(preset.drive) + PerBand(preset.base_drive) - thresholdDb),
        .core = core,
        .postGain = DbToLinear(thresholdDb + PerBand(preset.mix)),
        .ballistics = Ballistics::Rising(context.timing),
    };
}

void CBandLookahead::Report(const Meters& meters, const BandLookPreset& preset, BandLookVu& vu) {
    meters.Report(vu.gain);
    ReportRateLimits(preset, vu);
}

void CBandLookahead::Process(BandBlock block, const BandLanes& deviations, bool bandsComingIn, const Settings& settings,
                             Meters& meters) noexcept {
    std::optional<Core::Settings> fast;
    fade_.HoldDry(settings.offDelayFrames);
    const bool ran = fade_.Process(block, settings.on, [&](BandBlock wet) {
        ceiling_.Follow(FidelityGains(deviations, fidelity_.Follow(settings.fidelity, wet.size())));
        preGain_.Apply(wet, settings.preGain);
        ceiling_.Lower(wet);
        const Core::Settings& core = MovingFastIf(fade_, settings.core, fast);
        // Over the bands without their compressor it stood near unity where their own run, lifted by the
        // compressor's make-up, held it 18 to 20 dB down; falling at its own 50 dB/s once the compressor came back
        // after 3 s, it let a pause through 6.7 dB loud half a second on. It meets the new peaks within the fade.
        std::optional<Core::Settings> falling;
        if (bandsComingIn) {
            falling = core;
            AttackFast(*falling, kSettlingDbPerSecond);
        }
        const Core::Settings& limiting = falling ? *falling : core;
        if (!fade_.Settling() && !handBackFloor_) [[likely]] {
            const BandLanes lowest = core_.Process(wet, limiting);
            postGain_.Apply(wet, settings.postGain);
            meters.Update(lowest, settings.ballistics);
        } else {
            if (fade_.Settling()) FollowLoudestUnheard(wet);
            CBlockBuffer<kBandLanes> buffer;
            const auto gains = buffer.First(wet.size());
            core_.Process(wet, limiting, gains);
            if (fade_.Settling()) HoldUnderTheLoudestUnheard(limiting.view);
            postGain_.Apply(wet, settings.postGain);
            meters.Update(HandBack(wet, settings, gains), settings.ballistics);
        }
        ceiling_.Raise(wet);
    });
    if (!ran) {
        meters = {};
        core_.StopWatching();
        loudestUnheard_.reset();
    }
}

void CBandLookahead::FollowLoudestUnheard(ConstBlock<kBandLanes> wet) noexcept {
    BandLanes loudest = loudestUnheard_.value_or(BandLanes::Ones());
    for (const auto& frame : wet) loudest = loudest.max(frame.abs());
    loudestUnheard_ = loudest;
}

void CBandLookahead::HoldUnderTheLoudestUnheard(LookaheadView view) noexcept {
    // Its catch-up moves it both ways at many times its own rates, so a pause late in the time unheard lifted it
    // near unity, though a burst just before asked for 25 dB: the next burst came through 3 dB over both the run
    // with it off and the one with it on all along. The loudest peak met unheard says where the programme around
    // the switch puts it; over that, only the pause speaks.
    // Linked, both channels of a band keep the same gain.
    const BandLanes loudest = view == LookaheadView::LinkedBlock ? LinkChannels(*loudestUnheard_) : *loudestUnheard_;
    const BandLanes ceiling = loudest.inverse().min(1);
    core_.SetGain(Less(ceiling, core_.Gain()), ceiling);
}

BandLanes CBandLookahead::HandBack(BandBlock wet, const Settings& settings, ConstBlock<kBandLanes> gains) noexcept {
    // Its catch-up from a rest leaves it where the peaks of that moment put it, deeper than its own run stands, while
    // the limiters after it have taken its work on through the rest and give it back only at their own release. Heard
    // at once at that depth, it pressed on top of them: 8 dB under both the run with it on all along and the one
    // with it left off, for 50 ms, and still 2 dB past that 150 ms on. So it comes in at the gain that passes the
    // bands as they were heard while it was off, and presses down from there no faster than its own attack would.
    BandLanes step = BandLanes::Ones();
    if (fade_.Settling()) {
        handBackFloor_ = (settings.preGain * settings.postGain).inverse();
    } else {
        step = settings.core.attack;
        loudestUnheard_.reset();
    }
    // Under the floor the core's own gain may go where its peaks take it, but is not heard. The lift follows the
    // core's gain frame by frame: set once a block, it lifted the frames before a peak that the gain fell to meet
    // late in the block by as much as it fell, 3 dB over the bands as they were heard while it was off.
    constexpr float kDeepestGain = 1e-6f;  // -120 dB, where a lift would turn an underflow into a burst
    BandLanes floor = *handBackFloor_;
    BandLanes heard = BandLanes::Ones();
    for (std::size_t frame = 0; frame < wet.size(); ++frame) {
        floor *= step;
        wet[frame] *= (floor / gains[frame].max(kDeepestGain)).max(1);
        heard = heard.min(gains[frame].max(floor));
    }
    *handBackFloor_ = floor;
    // The core falls no faster than the floor, so once it stands over it in every lane it stays there.
    if ((floor <= core_.Gain()).all()) {
        handBackFloor_.reset();
    }
    return heard;
}

}  // namespace vantik::dsp
