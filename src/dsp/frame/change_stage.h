#pragma once

namespace vantik::dsp {

/// Where a change of sound stands in the processing path, from the chunk that takes it until the new sound is on air.
enum class ChangeStage {
    Steady,     ///< between changes: the sound on air alone
    Held,       ///< between changes: the sound on air alone, while the bypass switch holds back a change that waits
    Copying,    ///< the old sound alone, while the new one takes on its state a part at a time
    Rehearing,  ///< the old sound alone, while the new AGC, carried over apart, reads the last seconds again
    /// the old sound alone, while the new path, carried over with that AGC, reads what came since the reading began,
    /// up to its six bands; or, where the programme has been short, reads all of it again from its first frame
    RehearingBands,
    /// both sounds, the new one unheard as it begins to settle, while both sounds' front stages read the loudest
    /// stretch of the last seconds, by which the new six bands are then carried
    ReadingFronts,
    Settling,  ///< both sounds, the new one unheard while its stages settle; the lag is sought over the end
    /// both sounds, the new one unheard while the holds glide to the lag found, to the end of the chunk in which they
    /// come to stand
    Aligning,
    Fading,     ///< the output fades from the old sound to the new, from the chunk after the holds stand
    Releasing,  ///< the new sound alone, while its holds glide off
    Returning,  ///< the new sound alone and unheld, while plug-ins before the output still return what came before
};

}  // namespace vantik::dsp
