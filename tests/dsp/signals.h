#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/filters/block.h"

// Test signals at the chain's rate, and measurements of them in double precision.
namespace vantik::dsp {

template <int N>
using Signal = std::vector<Lanes<N>>;

/// Every length that a block can have.
inline constexpr std::array kBlockLengths{64, 96, 128, 256, 480, 512};

/// A multiple of all of them, 80 ms. A sine whose frequency is a multiple of 12.5 Hz fits it exactly.
inline constexpr std::size_t kPeriodFrames = 7680;

inline double Db(double linear) {
    return 20 * std::log10(linear);
}

inline float FromDb(double db) {
    return static_cast<float>(std::pow(10, db / 20));
}

inline std::size_t FrameAt(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * kChainRateHz));
}

/// Silence of at least the given time, in whole periods.
template <int N = 2>
Signal<N> Silence(double seconds) {
    return Signal<N>((FrameAt(seconds) + kPeriodFrames - 1) / kPeriodFrames * kPeriodFrames, Lanes<N>::Zero());
}

template <int N>
Signal<N> Sine(double hz, const Lanes<N>& amplitude, double seconds) {
    auto signal = Silence<N>(seconds);
    for (std::size_t frame = 0; frame < signal.size(); ++frame) {
        signal[frame] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * frame / kChainRateHz));
    }
    return signal;
}

/// The same sine in every lane.
template <int N = 2>
Signal<N> Sine(double hz, double amplitude, double seconds) {
    return Sine<N>(hz, Lanes<N>::Constant(static_cast<float>(amplitude)).eval(), seconds);
}

/// A square wave of 4.8 kHz. Every detector reads it as its amplitude, and every frame of it shows a stage's gain.
template <int N>
Signal<N> Square(const Lanes<N>& amplitude, double seconds) {
    auto signal = Silence<N>(seconds);
    for (std::size_t frame = 0; frame < signal.size(); ++frame) {
        signal[frame] = amplitude * (frame / 10 % 2 == 0 ? 1.0f : -1.0f);
    }
    return signal;
}

template <int N = 2>
Signal<N> Square(double amplitude, double seconds) {
    return Square<N>(Lanes<N>::Constant(static_cast<float>(amplitude)).eval(), seconds);
}

/// White noise, different in each lane and the same in each run.
template <int N = 2>
Signal<N> Noise(float amplitude, double seconds) {
    std::minstd_rand random;
    std::uniform_real_distribution<float> sample(-amplitude, amplitude);
    auto signal = Silence<N>(seconds);
    for (auto& frame : signal) {
        frame = Lanes<N>::NullaryExpr([&] { return sample(random); });
    }
    return signal;
}

/// One signal after the other.
template <int N>
Signal<N> Join(Signal<N> first, const Signal<N>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

/// Hands the signal to `process` block by block, and returns what that made of it.
template <int N>
Signal<N> InBlocks(Signal<N> signal, BlockTiming timing, auto process) {
    for (std::size_t start = 0; start + timing.frames <= signal.size(); start += timing.frames) {
        process(Block<N>(signal).subspan(start, timing.frames));
    }
    return signal;
}

/// The amplitude of one frequency over the signal's last period.
template <int N>
double AmplitudeAt(const Signal<N>& signal, double hz, int lane = 0) {
    std::complex<double> sum;
    for (std::size_t frame = signal.size() - kPeriodFrames; frame < signal.size(); ++frame) {
        sum += std::polar(1.0, 2 * std::numbers::pi * hz * frame / kChainRateHz) * double{signal[frame][lane]};
    }
    return 2 * std::abs(sum) / kPeriodFrames;
}

/// The largest magnitude in one lane from a given time on.
template <int N>
double PeakFrom(const Signal<N>& signal, double seconds, int lane = 0) {
    double peak = 0;
    for (std::size_t frame = FrameAt(seconds); frame < signal.size(); ++frame) {
        peak = std::max<double>(peak, std::abs(signal[frame][lane]));
    }
    return peak;
}

/// The magnitude of one sample in dB: the level of a `Square` at that time.
template <int N>
double DbAt(const Signal<N>& signal, double seconds, int lane = 0) {
    return Db(std::abs(signal.at(FrameAt(seconds))[lane]));
}

/// The RMS of both channels in dB over each `window` frames from `from` on, down to -200 dB for silence.
inline std::vector<double> WindowsDb(const Signal<2>& signal, std::size_t from, std::size_t window) {
    std::vector<double> levels;
    for (std::size_t at = from; at + window <= signal.size(); at += window) {
        double sum = 0;
        for (std::size_t frame = at; frame < at + window; ++frame) sum += signal[frame].square().sum();
        levels.push_back(10 * std::log10(std::max(sum / (2.0 * window), 1e-20)));
    }
    return levels;
}

/// The largest difference between `output` and `input` delayed by `delay` frames; NaN if any sample is.
template <int N>
double LargestDifference(const Signal<N>& output, const Signal<N>& input, std::size_t delay = 0, std::size_t from = 0) {
    double largest = 0;
    for (std::size_t frame = std::max(from, delay); frame < output.size() && !std::isnan(largest); ++frame) {
        const double difference = (output[frame] - input[frame - delay]).abs().template maxCoeff<Eigen::PropagateNaN>();
        largest = std::max(difference, largest);
    }
    return largest;
}

}  // namespace vantik::dsp
