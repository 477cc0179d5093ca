/*
 * Checks the chunk size, then turns the CPU level, known only at run time, into the template
 * argument that picks the chain.
 */
#include "dsp/frame/processor.h"

#include <algorithm>
#include <stdexcept>

#include "dsp/frame/level_factory.h"

namespace vantik::dsp {

std::unique_ptr<CStageChainBase> CreateStages(const ChainOptions& options, ParameterModel& model,
                                              CInsertHost& inserts) {
    if (std::ranges::count(kChunkSizes, options.framesPerChunk) == 0) {
        throw std::runtime_error("CreateStages with unsupported IO Frame Count");
    }
#ifdef VANTIK_HIGHER_CPU_LEVELS
    // Levels above 3 share this chain, so 5 gets 3; without the macro every level gets 1.
    if (options.cpuLevel >= 3) return CreateStageChain<3>(options, model, inserts);
    if (options.cpuLevel == 2) return CreateStageChain<2>(options, model, inserts);
#endif
    return CreateStageChain<1>(options, model, inserts);
}

}  // namespace vantik::dsp
