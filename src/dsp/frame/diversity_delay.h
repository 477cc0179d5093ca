#pragma once

#include <cstddef>
#include <vector>

#include "dsp/filters/block.h"
#include "params/settings.h"

namespace vantik::dsp {

/// Delays the output by up to 20 s, to line it up with another transmission path. It records all the time, so that a
/// delay that is switched on has programme to play at once.
class CDiversityDelay {
public:
    struct Settings {
        bool available = false;
        int frames = 0;
    };

    /// Allocates its ring of 15 MB, if it is `available`.
    CDiversityDelay(BlockTiming timing, bool available);

    static Settings Prepare(const DelaySettings& delay, bool available);
    static int GetLatency(const Settings& settings) { return settings.frames; }

    void Process(StereoBlock block, const Settings& settings) noexcept;

private:
    void Write(ConstStereoBlock block) noexcept;
    void Read(std::size_t position, StereoBlock block) const noexcept;

    std::vector<StereoFrame> ring_;  ///< a whole number of blocks, so that no write wraps
    std::size_t writePosition_ = 0;
};

}  // namespace vantik::dsp
