#pragma once

#include "dsp/signals.h"
#include "dsp/stages/stage_context.h"

namespace vantik::dsp {

/// A stage with its settings and meters, as the chain holds it.
template <class Stage>
struct StageRig {
    /// `cues` are what the stage's `Process` takes between the block and the settings.
    Signal<2> Run(Signal<2> input, auto... cues) {
        return InBlocks(std::move(input), context.timing,
                        [&](StereoBlock block) { stage.Process(block, cues..., settings, meters); });
    }

    StageContext context;
    typename Stage::Settings settings;
    typename Stage::Meters meters{};
    Stage stage{};
};

template <class Stage>
StageRig<Stage> RigFor(const auto& parameters, const StageContext& context = {}) {
    return {context, Stage::Prepare(parameters, context)};
}

inline StageContext WithBlocksOf(int frames) {
    return {.setup = {}, .timing = {frames}};
}

}  // namespace vantik::dsp
