#pragma once

#include <optional>
#include <string>

#include "programme.h"

namespace vantik::bench {

/// What the chain costs at one CPU level; at chunk 64 and with the default preset, unless the name says otherwise.
struct ChainCosts {
    double seconds = 0;  ///< of CPU time for the whole programme
    double costliestSeconds = 0;
    std::string costliestPreset;
    double silenceOverProgramme = 0;
    double chunk32Over256 = 0;
    /// The six-band compressor off with its bands split, against it on, in `compressorOffPreset`; neither is set
    /// where no factory preset keeps its bands split without the compressor.
    std::optional<double> compressorOffOverOn;
    std::string compressorOffPreset;
};

ChainCosts MeasureChain(const Programme& programme, int cpuLevel);

}  // namespace vantik::bench
