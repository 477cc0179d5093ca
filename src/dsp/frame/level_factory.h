#pragma once

#include "dsp/frame/processor.h"

namespace vantik::dsp {

/// The factory of the chain as compiled for one CPU level: the only symbol by which a higher level can be reached.
template <int CpuLevel>
std::unique_ptr<CStageChainBase> CreateStageChain(const ChainOptions& options, ParameterModel& model,
                                                  CInsertHost& inserts);

}  // namespace vantik::dsp
