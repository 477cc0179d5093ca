/*
 * Synthesizes a stereo groove from a running frame count, so it continues seamlessly across
 * buffers of different sizes.
 */
#include "test_signal.h"

#include <vantik/vantik.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kBeat = 0.5;                           // s
constexpr double kSwell = 16;                           // s
constexpr std::array kRoots{110.0, 87.3, 130.8, 98.0};  // Hz, one to a bar

double Sine(double cycles) {
    return std::sin(2 * std::numbers::pi * cycles);
}

/// Root and fifth with their overtones; `detune` sets the channels apart.
double Chord(double root, double time, double detune) {
    double sum = 0;
    for (const double harmonic : {1, 2, 3, 4, 6, 8, 12, 16, 24}) {
        // Harmonics 3, 6, 12 and 24 form the fifth; a detune of 0.2 Hz grows to 4.8 Hz at the
        // 24th.
        sum += Sine((root + detune) * harmonic * time) / std::sqrt(harmonic);
    }
    return sum;
}

}  // namespace

std::span<float> CTestSignal::Read(std::span<float> buffer) {
    // Each step writes two samples, so the size must be even.
    for (size_t i = 0; i < buffer.size(); i += 2) {
        const double time = static_cast<double>(frame_++) / vantik_GetSampleRate();
        const double inBeat = std::fmod(time, kBeat);
        // A bar is four beats or 2 s: at 5 s, 2.5 gives index 2, 130.8 Hz.
        const double root = kRoots[static_cast<size_t>(time / (4 * kBeat)) % kRoots.size()];

        const double level = 0.3 + 0.15 * Sine(time / kSwell);
        const double drum = Sine(55 * inBeat) * std::exp(-12 * inBeat);
        // Half a sine per beat, zero at both ends, hides the restart of the chord's phase.
        const double chordLevel = 0.15 * Sine(inBeat / (2 * kBeat));
        const double hiHatLevel = 0.4 * std::exp(-40 * std::fmod(time, kBeat / 2));
        for (const size_t channel : {0, 1}) {
            const double chord = Chord(root, inBeat, channel == 0 ? 0 : 0.2);
            buffer[i + channel] =
                static_cast<float>(level * (drum + chordLevel * chord + hiHatLevel * noise_(random_)));
        }
    }
    return buffer;
}
