/*
 * Plays test programmes through a processing chain in chunks of 5 ms and derives loudness, limiter
 * use, tone change, peak and a hash from the output. Each preset gets one player, whose chain
 * keeps its state from one programme to the next, so the order of the plays is part of what is
 * measured. The model carries the preset into the chain and holds the meters that are read after
 * each chunk. The ceiling check adds up over all plays, the settling ones included.
 */
#include "preset_readings.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string_view>

#include "dsp/filters/biquad.h"
#include "dsp/filters/units.h"
#include "dsp/frame/processor.h"
#include "dsp/frame/sample_guards.h"
#include "no_plugins.h"
#include "params/model.h"
#include "platform/cpu_level.h"

namespace vantik::bench {
namespace {

constexpr int kChunkFrames = 240;
constexpr std::size_t kChunkSamples = kChunkFrames * kChannels;
constexpr int kSilenceSeconds = 3;

constexpr float kLowEdgeHz = 150;
constexpr float kHighEdgeHz = 4000;

/// A chain that stays on air from one programme to the next.
class CPlayer {
public:
    struct Take {
        Programme output;
        double limitingDb = 0;
        double clippingDb = 0;
    };

    explicit CPlayer(const PresetRecord& preset) {
        // The preset goes into the model before the stages are created from it.
        model_->preset = preset;
        chain_ = dsp::CreateStages({kChunkFrames, platform::GetCpuLevel(), /*fileMode=*/true}, *model_, plugins_);
    }

    /// Plays the programme's whole chunks.
    Take Play(Programme programme) {
        // A remainder shorter than a chunk is dropped: 1000 samples make two chunks of 480 and an
        // output of 960.
        const std::size_t chunks = programme.size() / kChunkSamples;
        programme.resize(chunks * kChunkSamples);
        Take take{.output = std::move(programme)};
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            float* const samples = &take.output[chunk * kChunkSamples];
            chain_->Process(samples, samples);
            chain_->GetVU();
            const LimiterVu& limiter = model_->vu.limiter;
            // Dividing each chunk's figure by the number of chunks makes the sum a mean, and the
            // minus sign turns a negative gain into a positive reduction: -6 dB in half of the
            // chunks gives 3 dB.
            take.limitingDb -= limiter.gain.pk / chunks;
            take.clippingDb -= (limiter.over.pk + limiter.post.pk) / chunks;
        }
        // NaN fails the comparison too, and `&=` keeps one failure for the rest of the player's
        // life.
        underCeiling_ &= std::ranges::all_of(take.output, [](float x) { return std::abs(x) <= dsp::kOutputCeiling; });
        return take;
    }

    /// Plays it twice: the slowest AGCs need the first time to find their level.
    Take PlaySettled(const Programme& programme) {
        // The output of this pass is thrown away, but the chain's state and the ceiling check keep
        // its effect.
        Play(programme);
        return Play(programme);
    }

    bool StayedUnderCeiling() const { return underCeiling_; }

private:
    // Members are destroyed in reverse order, so the model and the plug-in host, both handed to
    // the chain by reference, are still there when the chain goes.
    std::unique_ptr<ParameterModel> model_ = std::make_unique<ParameterModel>();
    CNoPlugins plugins_;
    std::unique_ptr<dsp::CStageChainBase> chain_;
    bool underCeiling_ = true;
};

/// One channel after the other, through a second-order Butterworth filter from `design`.
Programme Filtered(Programme programme, decltype(dsp::DesignLowpass) design, float hz) {
    // The design functions work at the chain's rate, so the corner is scaled to land at `hz` at
    // the programme's rate. With a chain at twice that rate, 150 Hz would be asked for as 300 Hz.
    const dsp::Biquad section = design(hz * dsp::kChainRateHz / kRateHz, dsp::kButterworth2Damping);
    for (std::size_t channel = 0; channel < kChannels; ++channel) {
        // The filter state starts from zero for each channel, so nothing of the left channel leaks
        // into the right.
        double first = 0;
        double second = 0;
        for (std::size_t at = channel; at < programme.size(); at += kChannels) {
            const double in = programme[at];
            const double out = section.b0 * in + first;
            first = section.b1 * in - section.a1 * out + second;
            second = section.b2 * in - section.a2 * out;
            programme[at] = static_cast<float>(out);
        }
    }
    return programme;
}

double PowerDb(const Programme& programme) {
    double sum = 0;
    for (const double sample : programme) sum += sample * sample;
    // The mean runs over the samples of both channels; a constant 0.5 gives about -6 dB, and all
    // zeros give minus infinity.
    return 10 * std::log10(sum / programme.size());
}

/// The power of each band, relative to the loudness of the whole.
Balance BalanceOf(const Programme& programme) {
    // Taking the loudness off makes the balance independent of overall gain: 6 dB more on
    // everything raises both terms alike.
    const double lufs = IntegratedLufs(programme);
    const Programme upper = Filtered(programme, dsp::DesignHighpass, kLowEdgeHz);
    return {.low = PowerDb(Filtered(programme, dsp::DesignLowpass, kLowEdgeHz)) - lufs,
            .mid = PowerDb(Filtered(upper, dsp::DesignLowpass, kHighEdgeHz)) - lufs,
            .high = PowerDb(Filtered(upper, dsp::DesignHighpass, kHighEdgeHz)) - lufs};
}

Balance ToneChange(const Programme& input, const Programme& output) {
    const Balance before = BalanceOf(input);
    const Balance after = BalanceOf(output);
    return {after.low - before.low, after.mid - before.mid, after.high - before.high};
}

Reading Read(const CPlayer::Take& take) {
    return {MeasureLoudness(take.output), take.limitingDb, take.clippingDb};
}

// Hashes the raw bytes, so a difference in a single bit counts. `std::hash` promises equal results
// only within one run of the program, so the value must not be stored for later comparison.
std::size_t Fingerprint(const Programme& programme) {
    const std::string_view bytes(reinterpret_cast<const char*>(programme.data()), programme.size() * sizeof(float));
    return std::hash<std::string_view>{}(bytes);
}

// Needs at least one sample. The largest magnitude may be on the negative side: a range of -0.8 to
// 0.5 gives 0.8.
double PeakOf(const Programme& programme) {
    const auto [lowest, highest] = std::ranges::minmax(programme);
    return std::max(-lowest, highest);
}

}  // namespace

PresetReadings MeasurePreset(const PresetRecord& preset, const Programme& music, const Programme& speech) {
    CPlayer player(preset);
    PresetReadings readings;

    const CPlayer::Take take = player.PlaySettled(music);
    readings.music = Read(take);
    readings.tone = ToneChange(music, take.output);
    readings.fingerprint = Fingerprint(take.output);

    // Follows the full-level music on the same chain, so the AGCs start from where that music left
    // them.
    readings.quietMusicLufs = IntegratedLufs(player.PlaySettled(Amplified(music, -kQuietDropDb)).output);
    readings.speech = Read(player.PlaySettled(speech));

    // The first silence lets the tail of the speech run out; only the second one is read.
    player.Play(Silence(kSilenceSeconds));
    readings.silencePeak = PeakOf(player.Play(Silence(kSilenceSeconds)).output);
    // Read after the last play, so that it covers all of them.
    readings.underCeiling = player.StayedUnderCeiling();
    return readings;
}

}  // namespace vantik::bench
