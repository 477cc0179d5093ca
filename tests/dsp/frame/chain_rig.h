#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>

#include "dsp/frame/processor.h"
#include "dsp/signals.h"
#include "params/model.h"
#include "platform/cpu_level.h"

// A whole chain with its model, and signals at the host's rate.
namespace vantik::dsp {

inline constexpr int kHostRateHz = kChainRateHz / 2;

inline Signal<2> HostSine(double hz, double amplitude, double seconds) {
    return Sine(2 * hz, amplitude, seconds / 2);
}

inline Signal<2> HostNoise(float amplitude, double seconds) {
    return Noise(amplitude, seconds / 2);
}

inline double HostAmplitudeAt(const Signal<2>& signal, double hz) {
    return AmplitudeAt(signal, 2 * hz);
}

inline constexpr std::array kModes{PresetMode::Vexmor, PresetMode::Tz1, PresetMode::Tz2, PresetMode::Tz3};

/// A preset that gives every stage of its mode work to do.
inline PresetRecord BusyPreset(PresetMode mode) {
    PresetRecord preset;
    preset.setup.preset_mode = mode;
    preset.setup.agc_usewide = mode == PresetMode::Tz1;
    preset.agc.ratio = Each(30);
    preset.agc.attack = Each(50);
    preset.agcwide.ratio = 30;
    preset.agcwide.attack = 50;
    preset.tonefx.eq_gain = {2, 0, 0, 0};
    preset.stereofx.enh_width = 30;
    preset.bandlook.drive = Each(12);
    preset.bandlim.postgain = Each(30);
    preset.parameq.eq_gain = {0, 0, 0, 3};
    preset.bassclip.drive = 10;
    preset.limiter.drive = 10;
    preset.limiter.post_on = mode == PresetMode::Vexmor || mode == PresetMode::Tz3;
    return preset;
}

/// Noise over a bass note.
inline Signal<2> Programme(double seconds) {
    auto signal = HostNoise(0.2f, seconds);
    const auto bass = HostSine(62.5, 0.2, seconds);
    Samples(std::span(signal)) += Samples(std::span(bass));
    return signal;
}

/// Plug-ins made of a function each.
class CFakePlugins final : public CInsertHost {
public:
    struct Plugin {
        bool reads = true;
        bool writes = true;
        std::function<void(StereoBlock)> run = [](StereoBlock) {};
        std::uint32_t reportedDelay = 0;  ///< the frames it says it holds the signal back
    };

    explicit CFakePlugins(int chunkFrames) : chunkFrames_(chunkFrames) {}

    void Add(InsertPoint point, Plugin plugin) { plugins_[point] = std::move(plugin); }

    bool HasInsertPoint(InsertPoint point) const noexcept override { return plugins_.contains(point); }
    bool HasReadingPlugin(InsertPoint point) const noexcept override { return plugins_.at(point).reads; }
    bool GetInsertMask(InsertPoint point) const noexcept override {
        return HasInsertPoint(point) && plugins_.at(point).writes;
    }
    std::uint32_t GetReportedDelay(InsertPoint point) const noexcept override {
        return HasInsertPoint(point) ? plugins_.at(point).reportedDelay : 0;
    }
    void RunInsertPoint(float* chunk, InsertPoint point) noexcept override {
        plugins_.at(point).run({reinterpret_cast<StereoFrame*>(chunk), chunkFrames_});
    }

private:
    std::size_t chunkFrames_;
    std::map<InsertPoint, Plugin> plugins_;
};

/// Changes to `model` count from the next `Run` on.
struct ChainRig {
    explicit ChainRig(int chunkFrames = 64, int cpuLevel = platform::GetCpuLevel(), bool fileMode = false)
        : chunk{chunkFrames},
          plugins(chunkFrames),
          chain(CreateStages({chunkFrames, cpuLevel, fileMode}, model, plugins)) {}

    /// Returns the output, and leaves the last readings in the model.
    Signal<2> Run(Signal<2> input) {
        chain->UpdateSettings();
        auto output = InBlocks(std::move(input), chunk, [this](StereoBlock frames) { Process(frames); });
        chain->GetVU();
        return output;
    }

    void Process(StereoBlock frames) { chain->Process(frames[0].data(), frames[0].data()); }

    /// Switches off every stage that can be, so that a quiet signal passes at its own level.
    void MakeTransparent() {
        PresetRecord& preset = model.preset;
        preset.setup.hp_on = preset.agc.on = preset.tonefx.on = preset.stereofx.on = preset.bassclip.on = false;
        preset.bandexp.on = preset.bandprocess.on = preset.bandlook.on = preset.bandlim.on = false;
    }

    BlockTiming chunk;
    ParameterModel model;
    CFakePlugins plugins;
    std::unique_ptr<CStageChainBase> chain;
};

}  // namespace vantik::dsp
