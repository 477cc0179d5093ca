// Each stage by itself, on music in the blocks of chunk 64. Takes the options of Google Benchmark.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <vector>

#include "dsp/frame/stage_chain.h"
#include "platform/float_mode_guard.h"
#include "programme.h"
#include "storage/factory_presets.h"

namespace vantik::bench {
namespace {

using namespace dsp;

// Registers one benchmark per stage or part of a stage, each fed block by block with the same
// short piece of music. `main` prepares a preset, the music at the chain's rate and its split into
// six bands; the `Add...Stages` functions then hand these to `Add`, directly or through
// `AddStage`. Registering times nothing: the work starts in `RunSpecifiedBenchmarks`, so the
// signals must live until it returns, while settings and stages are copied into the benchmarks.
constexpr std::size_t kBlockFrames = BlockTiming{}.frames;
// The host frames that become one block of the chain. With a factor of 2, for instance, 64 host
// frames would fill a block of 128.
constexpr std::size_t kChunkFrames = kBlockFrames / kHostResampling.factor;

/// A third of a second, which stays in the cache as the chain's blocks do.
constexpr std::size_t kBlocks = 256;

template <int N>
using Signal = std::vector<Lanes<N>>;

// The music must hold at least `kBlocks * kChunkFrames` frames, since `subspan` does not check its
// range. The interleaved samples are viewed as stereo frames without a copy, so `music` has to
// stay alive through the loop.
Signal<2> MusicAtChainRate() {
    Programme music = LoadMusic();
    const StereoBlock frames(reinterpret_cast<StereoFrame*>(music.data()), music.size() / kChannels);
    Signal<2> signal(kBlocks * kBlockFrames);
    CInterpolator interpolator(kHostResampling);
    for (std::size_t block = 0; block < kBlocks; ++block) {
        // Input and output advance at different steps. With chunks of 64 and a factor of 2, block
        // 3 would read from frame 192 and write from frame 384.
        interpolator.Process(frames.subspan(block * kChunkFrames, kChunkFrames),
                             std::span(signal).subspan(block * kBlockFrames, kBlockFrames));
    }
    return signal;
}

// Takes whole blocks only, so the length must be a multiple of `kBlockFrames`, as that of
// `MusicAtChainRate` is. One crossover runs through all blocks in order, as it would in a
// continuous signal.
Signal<kBandLanes> InSixBands(const Signal<2>& stereo, const PresetRecord& preset) {
    const auto coefficients = CCrossover<kProcessBands>::Design(preset.bandprocess.freq);
    CCrossover<kProcessBands> crossover;
    Signal<kBandLanes> bands(stereo.size());
    for (std::size_t start = 0; start < stereo.size(); start += kBlockFrames) {
        crossover.Split(std::span(stereo).subspan(start, kBlockFrames), std::span(bands).subspan(start, kBlockFrames),
                        coefficients);
    }
    return bands;
}

/// The default preset, with work for the stages that it leaves idle.
PresetRecord BusyPreset() {
    PresetRecord preset = DefaultFactoryPreset().preset;
    // `hp_on` lies in `setup`, which `main` copies into the `StageContext`. The high-pass is
    // prepared from that context alone, so the switch has to be set before the context is built.
    preset.setup.hp_on = preset.agc.on = preset.agcwide.on = preset.bassclip.on = true;
    preset.tonefx.on = preset.tonefx.treble_on = preset.tonefx.bass_on = preset.parameq.on = true;
    preset.tonefx.eq_gain = preset.parameq.eq_gain = {1, 1, 1, 1};
    preset.stereofx.on = preset.stereofx.enh_on = preset.stereofx.lim_on = true;
    preset.bandexp.on = preset.bandprocess.on = preset.bandlook.on = preset.bandlim.on = true;
    return preset;
}

/// Times `process` on copies of the input's blocks, which must outlive the run.
template <int N>
void Add(const char* name, const Signal<N>& input, auto process) {
    // The input is held by reference and `process` by value. The library may call this function
    // several times while it settles the number of iterations.
    benchmark::RegisterBenchmark(name, [&input, process](benchmark::State& state) {
        const platform::CFloatModeGuard floatMode;
        // A new copy for each call, so every run starts from the same state of the stage and not
        // from what an earlier run left.
        auto fresh = process;
        CBlockBuffer<N> buffer;
        std::size_t block = 0;
        for (auto _ : state) {
            // The stages work in place, so each pass gets a fresh copy; otherwise a stage would
            // soon process its own output. The copying is part of the measured time. The index
            // wraps after `kBlocks` passes: pass 256, counted from 0, reads block 0 again.
            fresh(buffer.CopyOf(std::span(input).subspan(block++ % kBlocks * kBlockFrames, kBlockFrames)));
            benchmark::DoNotOptimize(buffer);
        }
    });
}

/// `cues` are what the stage's `Process` takes between the block and the settings.
template <class Stage, int N>
void AddStage(const char* name, const Signal<N>& input, const typename Stage::Settings& settings, auto... cues) {
    // Copies the settings and cues, because callers pass temporaries that are gone when the
    // benchmark runs. The lambda is `mutable` since the stage and its meters change with each
    // block.
    Add(name, input, [=, stage = Stage(), meters = typename Stage::Meters()](Block<N> block) mutable {
        stage.Process(block, cues..., settings, meters);
    });
}

constexpr bool kStandby = false;
constexpr bool kVoice = false;

void AddFrontStages(const Signal<2>& music, const PresetRecord& preset, const StageContext& context) {
    const SettingsRecord station;
    // Goes down first and then up, so that it starts and ends with a block at the chain's rate and
    // fits `Add` like a stage.
    Add("Resampling, both ways", music,
        [down = CDecimator(kHostResampling), up = CInterpolator(kHostResampling)](StereoBlock block) mutable {
            CBlockBuffer<2> chunk;
            down.Process(block, chunk.First(kChunkFrames));
            up.Process(chunk.First(kChunkFrames), block);
        });
    AddStage<CInputStage>("Input, with its loudness meter", music, CInputStage::Prepare(station, context));
    AddStage<CInputHighpass>("High-pass", music, CInputHighpass::Prepare(context));
    AddStage<CMonoDetect>("Mono detector", music, CMonoDetect::Prepare(station.monodetect, context));
    AddStage<CAgc>("AGC, two bands", music, CAgc::Prepare(preset.agc, context), kStandby, kVoice);
    AddStage<CAgcWide>("AGC, wide", music, CAgcWide::Prepare(preset.agcwide, context), kVoice);
    AddStage<CToneFx>("Tone effects", music, CToneFx::Prepare(preset.tonefx, context));
    AddStage<CStereoWidth>("Stereo width", music, CStereoWidth::Prepare(preset.stereofx, context));
}

void AddSixBandStages(const Signal<2>& music, const Signal<kBandLanes>& bands, const PresetRecord& preset,
                      const StageContext& context) {
    const auto settings = CSixBandSection::Prepare(preset, context);
    const BandLanes deviations = BandLanes::Zero();
    // Needs `Add` itself, as the work is a `Split` and a `Recombine` rather than one `Process`.
    // The second overwrites the block that the first has read.
    Add("Six-band crossover, both ways", music,
        [settings, crossover = CCrossover6(), meters = CCrossover6::Meters()](StereoBlock block) mutable {
            BandBuffer buffer;
            crossover.Split(block, buffer.First(block.size()), kStandby, settings.crossover, meters);
            CCrossover6::Recombine(buffer.First(block.size()), block, settings.crossover, meters);
        });
    AddStage<CBandExpander>("Six-band expander", bands, settings.expander);
    AddStage<CBandProcess>("Six-band processor", bands, settings.process, deviations, kVoice);
    AddStage<CBandStereoFx>("Six-band side limiter", bands, settings.sideLimiter, settings.crossover.midSide);
    AddStage<CBandLookahead>("Six-band look-ahead", bands, settings.lookahead, deviations, false);
}

void AddFinalStages(const Signal<2>& music, const PresetRecord& preset, const StageContext& context) {
    AddStage<CBandLimiter>("Three-band limiter", music, CBandLimiter::Prepare(preset.bandlim, context));
    Add("Equaliser", music,
        [settings = CParamEq::Prepare(preset.parameq, context), equaliser = CParamEq()](StereoBlock block) mutable {
            equaliser.Process(block, settings);
        });
    AddStage<CBassClipper>("Bass clipper", music, CBassClipper::Prepare(preset.bassclip, context));

    const auto addLimiter = [&](const char* name, bool LimiterPreset::*part) {
        LimiterPreset limiter = preset.limiter;
        // All three parts are cleared before the chosen one is set, so each row shows the cost of
        // one part without the other two.
        limiter.lookahead_on = limiter.clip_on = limiter.post_on = false;
        limiter.*part = true;
        // The default filter replaces the preset's, which keeps this row independent of the
        // preset's choice.
        limiter.post_filter = LimiterPreset().post_filter;
        AddStage<CFinalLimiter>(name, music, CFinalLimiter::Prepare(limiter, context), CFinalLimiter::Inputs());
    };
    addLimiter("Final limiter: look-ahead", &LimiterPreset::lookahead_on);
    addLimiter("Final limiter: clipper", &LimiterPreset::clip_on);
    addLimiter("Final limiter: post stage, 1001 taps", &LimiterPreset::post_on);

    AddStage<CR128Control>("Loudness control", music, CR128Control::Prepare(preset.r128, R128Settings(), context),
                           kStandby, context.processing);
}

}  // namespace
}  // namespace vantik::bench

int main(int argc, char** argv) {
    using namespace vantik::bench;
    benchmark::Initialize(&argc, argv);
    // `Initialize` has taken out the options it knows, so whatever is left besides the program's
    // name is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        const auto preset = BusyPreset();
        const StageContext context{.setup = preset.setup, .timing = {}};
        const auto music = MusicAtChainRate();
        const auto bands = InSixBands(music, preset);
        AddFrontStages(music, preset, context);
        AddSixBandStages(music, bands, preset, context);
        AddFinalStages(music, preset, context);
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
