/*
 * Builds the stage chain for the one CPU level that this source is compiled for, and logs that
 * level.
 */
#include "dsp/frame/level_factory.h"

#include "base/log.h"
#include "dsp/frame/stage_chain.h"
#include "platform/cpu_level.h"

namespace vantik::dsp {

// The level is a template argument, so builds for different levels define different symbols and
// can be linked together.
template <>
std::unique_ptr<CStageChainBase> CreateStageChain<VANTIK_CPU_LEVEL>(const ChainOptions& options, ParameterModel& model,
                                                                    CInsertHost& inserts) {
    VANTIK_LOG(Verb5) << "Vectorize using :" << Eigen::SimdInstructionSetsInUse();
    VANTIK_LOG(Verb5) << "Active optimizations :" << platform::GetCpuLevelName(VANTIK_CPU_LEVEL);
    return std::make_unique<CStageChain>(options, model, inserts);
}

}  // namespace vantik::dsp
