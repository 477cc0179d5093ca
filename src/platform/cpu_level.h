#pragma once

namespace vantik::platform {

/// Which build of the processing chain this processor can run: on x86-64, 1 is the baseline, 2 is AVX2 with FMA and
/// 3 is AVX-512 (F, VL, DQ and BW). Any other processor is level 1.
int GetCpuLevel();

/// The level's name in the log; "invalid" outside 1 to 3.
const char* GetCpuLevelName(int level);

}  // namespace vantik::platform
