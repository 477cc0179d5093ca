/*
 * Feeds a whole interleaved programme to libebur128 in one go, then reads the figures from the
 * filled meter, whose mode flags must cover each figure asked of it.
 */
#include "loudness_meter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace vantik::bench {
namespace {

struct DestroyMeter {
    // The library takes the pointer's address so that it can null it; here that is only the local
    // copy.
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using Meter = std::unique_ptr<ebur128_state, DestroyMeter>;

Meter Listen(const Programme& programme, int mode) {
    Meter meter(ebur128_init(kChannels, kRateHz, mode));
    if (!meter || ebur128_add_frames_float(meter.get(), programme.data(), programme.size() / kChannels) != 0) {
        throw std::bad_alloc();
    }
    return meter;
}

}  // namespace

Loudness MeasureLoudness(const Programme& programme) {
    const Meter meter = Listen(programme, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    Loudness loudness;
    ebur128_loudness_global(meter.get(), &loudness.integratedLufs);
    ebur128_loudness_range(meter.get(), &loudness.rangeLu);

    double left = 0;
    double right = 0;
    ebur128_true_peak(meter.get(), 0, &left);
    ebur128_true_peak(meter.get(), 1, &right);
    // The louder channel counts: linear peaks of 0.5 and 0.25 give about -6 dB, and digital
    // silence gives minus infinity.
    loudness.truePeakDb = 20 * std::log10(std::max(left, right));
    return loudness;
}

double IntegratedLufs(const Programme& programme) {
    double lufs = 0;
    // The temporary meter lives until this statement ends, so the raw pointer stays valid
    // throughout the call.
    ebur128_loudness_global(Listen(programme, EBUR128_MODE_I).get(), &lufs);
    return lufs;
}

}  // namespace vantik::bench
