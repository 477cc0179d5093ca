#pragma once

#include <array>
#include <cmath>

#include "dsp/filters/lanes.h"

namespace vantik::dsp {

/// Raises a level ratio to a fixed exponent r in each lane, without a call of `pow`.
///
/// It splits 1000 x into a mantissa m and a power of two 2^e. m^r comes from the binomial series up to the seventh
/// power, 2^(r e) from factors worked out in advance. e is limited to +-15, so a ratio of 32.768 or more is read as
/// if halved until it fits. The gain laws are tuned with the series' error and with that fold.
template <int N>
class CPowerCurve {
    using Layout = registers::Layout<N>;

public:
    CPowerCurve() noexcept : CPowerCurve(Lanes<N>::Zero()) {}

    explicit CPowerCurve(const Lanes<N>& exponent) noexcept {
        for (int lane = 0; lane < N; ++lane) {
            const double r = exponent[lane];
            double term = 1;
            for (int power = 1; power <= kTerms; ++power) {
                term *= (r - power + 1) / power;
                series_[power - 1][lane] = static_cast<float>(term);
            }
            for (int bit = 0; bit < kOctaveBits; ++bit) {
                octaves_[bit][lane] = static_cast<float>(std::exp2(r * (1 << bit)));
            }
            lowest_[lane] = static_cast<float>(std::pow(std::exp2(-kMaxOctave) / kPrescale, r));
        }
    }

    /// x to the power r, for x above 0.
    Lanes<N> Evaluate(const Lanes<N>& x) const noexcept {
        const Lanes<N> scaled = x * kPrescale;
        return MantissaPower(scaled) * OctavePower(scaled);
    }

private:
    static constexpr float kPrescale = 1000;
    static constexpr int kTerms = 7;
    static constexpr int kMaxOctave = 15;
    static constexpr int kOctaveBits = 5;

    // The layout of a float.
    static constexpr int kFractionBits = 23;
    static constexpr int kFractionMask = (1 << kFractionBits) - 1;
    static constexpr int kExponentOfHalf = 126;

    static auto Bits(const Lanes<N>& lanes, int index) noexcept {
        return std::bit_cast<typename Layout::Integers>(Layout::Load(lanes, index));
    }

    /// m^r, with the terms summed in pairs: the look-ahead limiters wait for the result in every frame.
    Lanes<N> MantissaPower(const Lanes<N>& scaled) const noexcept {
        const Lanes<N> mantissa = Layout::Collect([&](int i) {
            const auto bits = (Bits(scaled, i) & kFractionMask) | (kExponentOfHalf << kFractionBits);
            return std::bit_cast<typename Layout::Floats>(bits);
        });
        const Lanes<N> d = mantissa - 1;
        const Lanes<N> d2 = d * d;
        const auto& c = series_;
        return (1 + c[0] * d) + (c[1] + c[2] * d) * d2 + ((c[3] + c[4] * d) + (c[5] + c[6] * d) * d2) * (d2 * d2);
    }

    /// (2^e / 1000)^r, as one factor for each bit of e + 15: selecting is cheaper than gathering from a table.
    Lanes<N> OctavePower(const Lanes<N>& scaled) const noexcept {
        constexpr float kBottom = 0.5f / (1 << kMaxOctave);
        constexpr float kTop = 0.5f * (1 << kMaxOctave);
        const Lanes<N> limited = scaled.max(kBottom).min(kTop);
        const auto factor = [&](int bit) {
            const auto isSet = CLaneMask<N>::Collect([&](int i) {
                const auto octave = Bits(limited, i) - ((kExponentOfHalf - kMaxOctave) << kFractionBits);
                return (octave << (31 - kFractionBits - bit)) < 0;
            });
            return Select(isSet, octaves_[bit], Lanes<N>::Ones());
        };
        return (lowest_ * factor(4)) * (factor(3) * factor(2)) * (factor(1) * factor(0));
    }

    std::array<Lanes<N>, kTerms> series_;        ///< binomial coefficients of d to d^7, with d = m - 1
    std::array<Lanes<N>, kOctaveBits> octaves_;  ///< 2^r, 2^2r, 2^4r, ...
    Lanes<N> lowest_;                            ///< the result for m = 1 and e = -15
};

}  // namespace vantik::dsp
