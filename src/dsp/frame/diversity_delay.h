#pragma once

#include <cstddef>
#include <vector>

#include "dsp/filters/block.h"
#include "params/settings.h"

namespace vantik::dsp {

/// Delays the output by up to 20 s, to line it up with another transmission path. It records all the time, so that a
/// delay that is switched on has programme to play at once. A new delay jumps in the programme, so the output fades
/// from the old reading to the new one over 20 ms, where a cut would click. A change sent during a fade follows it.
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
    static constexpr int kFadeFrames = 1920;

    void Write(ConstStereoBlock block) noexcept;
    /// The block that was written `frames` before the one just written.
    void Read(int frames, StereoBlock block) const noexcept;
    void FadeFrom(ConstStereoBlock old, StereoBlock block) noexcept;

    std::vector<StereoFrame> ring_;  ///< a whole number of blocks, so that no write wraps
    std::size_t writePosition_ = 0;
    bool started_ = false;  ///< the first block takes its delay at once
    int frames_ = 0;        ///< the delay heard, or faded to
    int fadingFrom_ = 0;    ///< the delay faded from
    int fadeLeft_ = 0;      ///< frames of the fade still to come
};

}  // namespace vantik::dsp
