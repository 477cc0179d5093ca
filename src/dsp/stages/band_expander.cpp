/*
 * Turns a preset into linear per-band factors, then shapes each block with two gains per lane, one
 * for quiet bands and one for loud ones. Inside the fade a block is converted if needed, driven,
 * expanded, given its post gain and converted back. Frame by frame, the detected peak sets a
 * target for both gains, a follower moves each towards its own, and their product scales the
 * frame. Followers, detector and ceiling carry over between blocks, so blocks must arrive in
 * order.
 */
#include "dsp/stages/band_expander.h"

#include <optional>

#include "dsp/stages/settling_gains.h"

namespace vantik::dsp {
namespace {

using Matrix = CBandExpander::Matrix;

constexpr double kDownMeterDbPerSecond = 10000;
constexpr double kUpMeterDbPerSecond = 1000;

// Levels are multiplied by the inverse threshold, so 1 stands for the threshold itself: at -20 dB
// the factor is 10, and a level of 0.05 enters the curve as 0.5. A furthest gain of 1 pins the
// target at unity, because Expand applies that bound last.
CBandExpander::Law DownLaw(const BandExpPreset& preset, BlockTiming timing) {
    return {
        .inverseThreshold = DbToLinear(PerBand(preset.down_thres)).inverse(),
        .curve = CPowerCurve<kBandLanes>(PerBand(preset.down_ratio) / 100),
        .furthestGain = DbToLinear(PerBandIf(preset.down_on, preset.down_min)),
        .attack = RiseFactor(PerBand(preset.down_attack)),
        .release = FallFactor(PerBand(preset.down_release)),
        .sustainFrames = MsToFrames(PerBandIf(preset.down_sustain_on, preset.down_sustain)),
        .ballistics = Ballistics::Rising(timing, kDownMeterDbPerSecond),
    };
}

CBandExpander::Law UpLaw(const BandExpPreset& preset, BlockTiming timing) {
    return {
        .inverseThreshold = DbToLinear(PerBand(preset.up_thres)).inverse(),
        .curve = CPowerCurve<kBandLanes>(PerBand(preset.up_ratio) / 100),
        .furthestGain = DbToLinear(PerBandIf(preset.up_on, preset.up_max)),
        .attack = RiseFactor(PerBand(preset.up_attack)),
        .release = FallFactor(PerBand(preset.up_release)),
        .sustainFrames = MsToFrames(PerBandIf(preset.up_sustain_on, preset.up_sustain)),
        .ballistics = Ballistics::Falling(timing, kUpMeterDbPerSecond),
    };
}

// Input in left/right for a stage set to mid/side gives ToMidSide, the reverse gives ToLeftRight,
// and equal flags spare both conversions.
Matrix MatrixFor(bool wantsMidSide, bool getsMidSide) {
    if (wantsMidSide == getsMidSide) return Matrix::None;
    return wantsMidSide ? Matrix::ToMidSide : Matrix::ToLeftRight;
}

/// Its followers rise at `attack` and fall at `release`, the other way round from a compressor's gains, so the
/// common fast copy does not fit them; the same factors move `times` as far.
CBandExpander::Law MovingFast(CBandExpander::Law law, float times) noexcept {
    law.attack = Quickened(law.attack, times);
    law.release = Quickened(law.release, times);
    // Quickened rates alone would still wait out the hold; with zero here, Step lets the gain fall
    // on the first frame with a lower target.
    law.sustainFrames.setZero();
    return law;
}

// The result is not bounded here; Expand clamps it between unity and the furthest gain.
BandLanes StaticGain(const BandLanes& level, const CBandExpander::Law& law) noexcept {
    return law.curve.Evaluate(level * law.inverseThreshold);
}

}  // namespace

CBandExpander::Settings CBandExpander::Prepare(const BandExpPreset& preset, const StageContext& context) {
    return {
        .on = preset.on && context.processing,
        .linked = preset.stereo_link,
        .matrix = MatrixFor(preset.matrix_on, context.setup.band_matricing),
        .drive = DbToLinear(PerBandIf(preset.drive_on, preset.drive)),
        .postGain = DbToLinear(PerBand(preset.postgain)),
        .upThreshold = DbToLinear(PerBand(preset.up_thres)),
        .down = DownLaw(preset, context.timing),
        .up = UpLaw(preset, context.timing),
    };
}

void CBandExpander::Report(const Meters& meters, BandExpVu& vu) {
    meters.down.Report(vu.down);
    meters.up.Report(vu.up);
}

void CBandExpander::Process(BandBlock block, const Settings& settings, Meters& meters) noexcept {
    // Stays empty unless the fade is settling, so the settings are copied only when their rates
    // must change.
    std::optional<Settings> fast;
    const bool ran = fade_.Process(block, settings.on, [&](BandBlock wet) {
        if (settings.matrix == Matrix::ToMidSide) ToMidSide(wet);
        if (settings.matrix == Matrix::ToLeftRight) ToLeftRight(wet);

        drive_.Apply(wet, settings.drive);
        if (fade_.Settling()) {
            // Back from rest its gains stand where they stopped: a de-clipper that was raising loud peaks would fall
            // back at its release, 5 dB/s by default, and lift the new sound for a second.
            fast = settings;
            fast->down = MovingFast(settings.down, fade_.CatchUp());
            fast->up = MovingFast(settings.up, fade_.CatchUp());
        }
        Expand(wet, fast ? *fast : settings, meters);
        postGain_.Apply(wet, settings.postGain);

        // Comes after the post gain, which thus works on the same channel form as the drive and
        // the expansion.
        if (settings.matrix == Matrix::ToMidSide) ToLeftRight(wet);
        if (settings.matrix == Matrix::ToLeftRight) ToMidSide(wet);
    });
    if (!ran) meters = {};
}

// Only a rising frame reloads the sustain, so time spent standing at the target uses it up too.
// With 3 sustain frames, the two frames after a rise hold the gain at a factor of 1 and the third
// lets it fall. Clamping the countdown to the current law makes a shortened sustain count at once.
// Both moves stop exactly at the target.
inline const BandLanes& CBandExpander::CFollower::Step(const BandLanes& target, const Law& law) noexcept {
    const BandLanes countdown = (sustainLeft_ - 1).max(0).min(law.sustainFrames);
    const BandLanes release = Select(Less(BandLanes::Zero(), countdown), BandLanes::Ones(), law.release);
    const auto rising = Less(gain_, target);
    sustainLeft_ = Select(rising, law.sustainFrames, countdown);
    gain_ = Select(rising, (gain_ * law.attack).min(target), (gain_ * release).max(target));
    return gain_;
}

[[gnu::flatten]] void CBandExpander::Expand(BandBlock block, const Settings& settings, Meters& meters) noexcept {
    const BandLanes unity = BandLanes::Ones();
    // A raised ceiling opens at the release rate, as a lowered one closes: at the attack rate the gain would jump
    // the band's peaks by the whole step into the limiters.
    if (!ceiling_) ceiling_ = settings.up.furthestGain;
    const BandLanes opening = settings.up.release.inverse();
    BandLanes ceiling = *ceiling_;
    BandLanes lowestDown = unity;
    BandLanes highestUp = unity;
    for (BandLanes& frame : block) {
        // A lowered setting bounds the target at once, and the follower then falls to it at its
        // release; a raised one is approached by one factor per frame.
        ceiling = (ceiling * opening).min(settings.up.furthestGain);
        const BandLanes peak = detector_.Step(frame).max(kLevelFloor);
        const BandLanes level = settings.linked ? LinkChannels(peak) : peak;

        // The de-clipper's threshold alone decides which side acts: at most one target differs
        // from unity in a lane. The gains themselves may overlap while one is still returning,
        // hence the product below.
        const auto quiet = Less(level, settings.upThreshold);
        // With a furthest gain of 0.5, a static gain of 0.2 becomes 0.5 and one of 3 becomes 1.
        const BandLanes downTarget = StaticGain(level, settings.down).min(unity).max(settings.down.furthestGain);
        const BandLanes upTarget = StaticGain(level, settings.up).max(unity).min(ceiling);
        const BandLanes down = down_.Step(Select(quiet, downTarget, unity), settings.down);
        const BandLanes up = up_.Step(Select(quiet, unity, upTarget), settings.up);

        frame *= down * up;
        // The meters get the extremes of the block, so a dip or lift of a single frame still
        // shows.
        lowestDown = lowestDown.min(down);
        highestUp = highestUp.max(up);
    }
    ceiling_ = ceiling;
    meters.down.Update(lowestDown, settings.down.ballistics);
    meters.up.Update(highestUp, settings.up.ballistics);
}

}  // namespace vantik::dsp
