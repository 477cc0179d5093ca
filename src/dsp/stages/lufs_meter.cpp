/*
 * Measures the loudness and true peak of a stereo programme over three windows. The input is
 * K-weighted for its energy and, unweighted, oversampled for its peaks; both are gathered into
 * steps of a tenth of a second, which carry over from one block to the next. Each finished step
 * goes into a ring, from which all three readings are worked out anew, so they change ten times a
 * second whatever the block size. Only the long-term loudness is gated.
 */
#include "dsp/stages/lufs_meter.h"

#include <algorithm>
#include <cmath>

#include "dsp/filters/units.h"

namespace vantik::dsp {
namespace {

constexpr std::size_t kStepsPerSecond = 10;
constexpr std::size_t kStepFrames = kChainRateHz / kStepsPerSecond;
constexpr std::size_t kGatingBlockSteps = 4;
constexpr std::size_t kShortTermSteps = 30;

constexpr double kAbsoluteGateLufs = -70;
constexpr double kRelativeGate = 0.1;  // 10 LU
constexpr double kLowestReadingDb = -99.9;

// The standard's K-weighting, worked out for the chain's rate.
constexpr Biquad kHeadShelf{1.5597142, -2.9267416, 1.3782612, -1.8446095, 0.8558433};
constexpr Biquad kLowCut{1, -2, 1, -1.9950175, 0.9950238};

constexpr ResamplingFilter kTruePeakResampling{2, 49, 20000.0 / (2 * kChainRateHz)};

/// The gating blocks that fit into a window.
constexpr std::size_t BlocksIn(std::size_t steps) {
    // Gating blocks start one step apart and overlap, so 30 steps hold 27 of them. A window needs
    // at least 4 steps, or the count drops to 0 or wraps.
    return steps - kGatingBlockSteps + 1;
}

float ToLufs(double meanSquare) noexcept {
    // The floor is tested before the logarithm is taken, so silence reads -99.9 and not minus
    // infinity. A mean square of 0.1 reads -10.691.
    return static_cast<float>(meanSquare < LoudnessToEnergy(kLowestReadingDb) ? kLowestReadingDb
                                                                              : 10 * std::log10(meanSquare) - 0.691);
}

}  // namespace

const CLufsMeter::Reading& CLufsMeter::Meters::Of(Bs1770VuType window) const noexcept {
    switch (window) {
        case Bs1770VuType::ShortTerm:
            return shortTerm;
        case Bs1770VuType::LongTerm:
            return longTerm;
        default:
            return momentary;
    }
}

CLufsMeter::CLufsMeter() : oversampler_(kTruePeakResampling) {
    weightingCoefficients_.Set(0, kHeadShelf);
    weightingCoefficients_.Set(1, kLowCut);
}

CLufsMeter::Settings CLufsMeter::Prepare(const R128Settings& station) {
    const long steps = std::lround(station.longterm_time * kStepsPerSecond);
    // The lower bound leaves one whole gating block: 0.2 s makes 2 steps, raised to 4. The upper
    // one keeps the window within the ring.
    return {.longTermBlocks = BlocksIn(std::clamp<long>(steps, kGatingBlockSteps, kKeptSteps))};
}

void CLufsMeter::Process(ConstStereoBlock block, const Settings& settings, Meters& meters) noexcept {
    CBlockBuffer<2> weightedBuffer;
    auto weighted = weightedBuffer.First(block.size());
    weighting_.Process(block, weighted, weightingCoefficients_);

    CBlockBuffer<2, 2 * kMaxBlockFrames> oversampledBuffer;
    auto oversampled = oversampledBuffer.First(2 * block.size());
    oversampler_.Process(block, oversampled);

    while (!weighted.empty()) {
        // Stops at the step's end, so `currentFrames_` never passes `kStepFrames` and the equality
        // test below cannot miss it. What remains of the block opens the next step.
        const std::size_t frames = std::min(weighted.size(), kStepFrames - currentFrames_);
        current_.energy += EnergyOf(weighted.first(frames)).sum();
        current_.truePeak = std::max(current_.truePeak, PeakOf(oversampled.first(2 * frames)).maxCoeff());
        currentFrames_ += frames;
        if (currentFrames_ == kStepFrames) {
            CompleteStep(settings, meters);
        }
        weighted = weighted.subspan(frames);
        oversampled = oversampled.subspan(2 * frames);
    }
}

void CLufsMeter::CompleteStep(const Settings& settings, Meters& meters) noexcept {
    double blockEnergy = current_.energy;
    // The ring has not moved on yet, so ages 0 to 2 are the three steps before the one just
    // finished.
    for (std::size_t age = 0; age < kGatingBlockSteps - 1; ++age) {
        blockEnergy += StepsAgo(age).energy;
    }
    current_.meanSquare = blockEnergy / (kGatingBlockSteps * kStepFrames);
    steps_[++completedSteps_ % kKeptSteps] = current_;
    current_ = {};
    currentFrames_ = 0;

    meters.momentary = {ToLufs(StepsAgo(0).meanSquare), TruePeakOver(kGatingBlockSteps)};
    // A gate of 0 lets silent blocks count too, which makes this a plain mean.
    meters.shortTerm = {ToLufs(MeanAbove(0, BlocksIn(kShortTermSteps))), TruePeakOver(kShortTermSteps)};
    meters.longTerm = {ToLufs(GatedMean(settings.longTermBlocks)), TruePeakOver(settings.longTermBlocks)};

    history_.AddValue(meters.longTerm.loudness, kStepsPerSecond);
}

const CLufsMeter::Step& CLufsMeter::StepsAgo(std::size_t age) const noexcept {
    // Adding the ring's length keeps the index from going below zero while `age` exceeds the steps
    // completed.
    return steps_[(completedSteps_ + kKeptSteps - age) % kKeptSteps];
}

/// The mean square of those of the last gating blocks that reach the gate; 0 when none does.
double CLufsMeter::MeanAbove(double gate, std::size_t blocks) const noexcept {
    double sum = 0;
    int count = 0;
    for (std::size_t age = 0; age < blocks; ++age) {
        if (const double meanSquare = StepsAgo(age).meanSquare; meanSquare >= gate) {
            sum += meanSquare;
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

double CLufsMeter::GatedMean(std::size_t blocks) const noexcept {
    const double absoluteGate = LoudnessToEnergy(kAbsoluteGateLufs);
    // Blocks of 0.01 and 0.0001 average 0.00505, which puts the gate at 0.000505: the second pass
    // drops the quieter one and returns 0.01. Where no block reaches the absolute gate, this is 0
    // and the absolute gate stands.
    const double relativeGate = MeanAbove(absoluteGate, blocks) * kRelativeGate;
    return MeanAbove(std::max(absoluteGate, relativeGate), blocks);
}

/// In dBTP.
float CLufsMeter::TruePeakOver(std::size_t steps) const noexcept {
    float peak = 0;
    for (std::size_t age = 0; age < steps; ++age) {
        peak = std::max(peak, StepsAgo(age).truePeak);
    }
    return std::max(LinearToDb(peak), static_cast<float>(kLowestReadingDb));
}

}  // namespace vantik::dsp
