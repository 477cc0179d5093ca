#include "chain_costs.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "cpu_time.h"
#include "dsp/frame/processor.h"
#include "dsp/stages/crossover6.h"
#include "no_plugins.h"
#include "params/model.h"
#include "storage/factory_presets.h"

namespace vantik::bench {
namespace {

/// 80 ms, which is a whole number of chunks of every size.
constexpr std::size_t kSliceSamples = 3840 * kChannels;

/// A chain by itself: the C interface offers no choice of the CPU level.
class CTimedChain {
public:
    CTimedChain(const PresetRecord& preset, const dsp::ChainOptions& options)
        : chunkSamples_(options.framesPerChunk * kChannels) {
        model_.preset = preset;
        chain_ = dsp::CreateStages(options, model_, plugins_);
    }
    CTimedChain(const FactoryPreset& factory, const dsp::ChainOptions& options)
        : CTimedChain(factory.preset, options) {}

    /// The CPU time for the whole chunks of the input.
    double Process(std::span<const float> input) {
        std::array<float, dsp::kChunkSizes.back() * kChannels> output;
        return CpuSecondsOf([&] {
            for (; input.size() >= chunkSamples_; input = input.subspan(chunkSamples_)) {
                chain_->Process(input.data(), output.data());
            }
        });
    }

private:
    std::size_t chunkSamples_;
    ParameterModel model_;
    CNoPlugins plugins_;
    std::unique_ptr<dsp::CStageChainBase> chain_;
};

/// What `tested` costs over what `reference` does, for inputs of one length. They take turns slice by slice, so that
/// whatever else the machine is doing slows both alike.
double CostRatio(CTimedChain& tested, std::span<const float> testedInput, CTimedChain& reference,
                 std::span<const float> referenceInput) {
    double testedSeconds = 0;
    double referenceSeconds = 0;
    for (std::size_t start = 0; start + kSliceSamples <= testedInput.size(); start += kSliceSamples) {
        testedSeconds += tested.Process(testedInput.subspan(start, kSliceSamples));
        referenceSeconds += reference.Process(referenceInput.subspan(start, kSliceSamples));
    }
    return testedSeconds / referenceSeconds;
}

double OverDefaultPreset(const FactoryPreset& factory, std::span<const float> input, const dsp::ChainOptions& options) {
    CTimedChain tested(factory, options);
    CTimedChain reference(DefaultFactoryPreset(), options);
    return CostRatio(tested, input, reference, input);
}

/// Tries each for two seconds, in file mode, which spares setting up the delay's memory every time.
const FactoryPreset& FindCostliest(const Programme& programme, int cpuLevel) {
    const auto excerpt = std::span(programme).first(2 * kRateHz * kChannels);
    std::vector<double> costs;
    for (const FactoryPreset& factory : GetFactoryPresets()) {
        costs.push_back(OverDefaultPreset(factory, excerpt, {.cpuLevel = cpuLevel, .fileMode = true}));
    }
    return GetFactoryPresets()[std::ranges::max_element(costs) - costs.begin()];
}

/// The silence is as long as the programme, which gives every filter and every gain the time to die away.
double SilenceOverProgramme(const Programme& programme, int cpuLevel) {
    constexpr double kLoudDb = 12;
    CTimedChain silent(DefaultFactoryPreset(), {.cpuLevel = cpuLevel});
    CTimedChain playing(DefaultFactoryPreset(), {.cpuLevel = cpuLevel});
    silent.Process(Amplified(programme, kLoudDb));
    return CostRatio(silent, Programme(programme.size()), playing, programme);
}

double Chunk32Over256(const Programme& programme, int cpuLevel) {
    CTimedChain shortest(DefaultFactoryPreset(), {.framesPerChunk = 32, .cpuLevel = cpuLevel});
    CTimedChain longest(DefaultFactoryPreset(), {.framesPerChunk = 256, .cpuLevel = cpuLevel});
    return CostRatio(shortest, programme, longest, programme);
}

/// The first factory preset whose six bands are split by the expander or the look-ahead besides the compressor; null
/// where none is.
const FactoryPreset* FindSplitWithoutCompressor() {
    for (const FactoryPreset& factory : GetFactoryPresets()) {
        PresetRecord off = factory.preset;
        off.bandprocess.on = false;
        if (factory.preset.bandprocess.on && dsp::CCrossover6::IsNeeded(off)) return &factory;
    }
    return nullptr;
}

/// With the compressor switched off and its bands kept split, against the same preset with it on: the compressor
/// follows the bands unheard while off, so as to come back where it would stand, and should cost what it costs on.
double CompressorOffOverOn(const FactoryPreset& factory, const Programme& programme, int cpuLevel) {
    PresetRecord off = factory.preset;
    off.bandprocess.on = false;
    CTimedChain tested(off, {.cpuLevel = cpuLevel});
    CTimedChain reference(factory, {.cpuLevel = cpuLevel});
    return CostRatio(tested, programme, reference, programme);
}

}  // namespace

ChainCosts MeasureChain(const Programme& programme, int cpuLevel) {
    const double seconds =
        LeastOfRounds([&] { return CTimedChain(DefaultFactoryPreset(), {.cpuLevel = cpuLevel}).Process(programme); });
    const FactoryPreset& costliest = FindCostliest(programme, cpuLevel);
    ChainCosts costs{.seconds = seconds,
                     .costliestSeconds = seconds * OverDefaultPreset(costliest, programme, {.cpuLevel = cpuLevel}),
                     .costliestPreset = costliest.name,
                     .silenceOverProgramme = SilenceOverProgramme(programme, cpuLevel),
                     .chunk32Over256 = Chunk32Over256(programme, cpuLevel),
                     .compressorOffOverOn = std::nullopt,
                     .compressorOffPreset = {}};
    if (const FactoryPreset* split = FindSplitWithoutCompressor()) {
        costs.compressorOffOverOn = CompressorOffOverOn(*split, programme, cpuLevel);
        costs.compressorOffPreset = split->name;
    }
    return costs;
}

}  // namespace vantik::bench
