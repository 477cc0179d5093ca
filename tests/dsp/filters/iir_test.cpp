/*
 * Checks the recursive filters: the response of cascaded sections, their guard against bad input
 * and overflow, and the crossover built on such filters. Responses are measured by sending sines
 * through a filter and comparing the amplitude with the analytic curve, at frequencies warped as
 * the bilinear transform warps them. The guard counts faults while it filters and logs them only
 * when LogIirFaults is called, so the tests call that before they look at the log.
 */
#include <gtest/gtest.h>

#include <limits>

#include "dsp/filters/crossover.h"
#include "dsp/signals.h"
#include "support/log_capture.h"

namespace vantik::dsp {
namespace {

/// The frequency as the bilinear transform sees it, relative to the corner.
double Warped(double hz, double cornerHz) {
    return std::tan(std::numbers::pi * hz / kChainRateHz) / std::tan(std::numbers::pi * cornerHz / kChainRateHz);
}

template <class Cascade>
double GainDb(const typename Cascade::Coefficients& coefficients, double hz) {
    Cascade cascade;
    // The sine has amplitude 1 and the cascade starts from rest, so the amplitude of the output is
    // the gain.
    const auto output = InBlocks(Sine(hz, 1, 1), {}, [&](StereoBlock block) { cascade.Process(block, coefficients); });
    return Db(AmplitudeAt(output, hz, 1));
}

TEST(IirCascade, SixSectionsMakeAButterworthHighpassOfOrderTwelve) {
    using Cascade = CIirCascade<2, 6, double>;
    Cascade::Coefficients coefficients;
    for (int section = 0; section < 6; ++section) {
        // The sections share one corner and differ only in damping; together these dampings make
        // the Butterworth response.
        coefficients.Set(section, DesignHighpass(200, kButterworth12Damping[section]));
    }
    for (const double hz : {100, 175, 200, 250, 20000}) {
        // Order 12 puts the exponent 2 * 12 = 24 on the frequency ratio. At the corner the ratio
        // is 1, which gives -3.01 dB; at 100 Hz it is about 1/2, which gives about -72 dB.
        const double expected = -10 * std::log10(1 + std::pow(Warped(hz, 200), -24));
        EXPECT_NEAR(GainDb<Cascade>(coefficients, hz), expected, 0.01) << hz;
    }
}

TEST(IirCascade, BellHasItsGainAtTheCentreAndHalfOfItAtTheEdgesOfItsBand) {
    using Cascade = CIirCascade<2, 1, float>;
    Cascade::Coefficients coefficients;
    // 1 / 1.5 is the centre over the bandwidth: 1000 / (2000 - 500).
    coefficients.Set(0, DesignPeaking(1000, 1 / 1.5f, FromDb(-12)));  // two octaves wide
    for (const auto& [hz, db] : {std::pair{1000, -12}, {500, -6}, {2000, -6}, {40000, 0}}) {
        EXPECT_NEAR(GainDb<Cascade>(coefficients, hz), db, 0.02) << hz;
    }
}

/// The guard works alike in single and in double precision, where the history is double and the output float.
template <class T>
class IirGuard : public testing::Test {
protected:
    using Cascade = CIirCascade<2, 1, T>;

    IirGuard() {
        // The fault counts outlive a test, so they are written out first and the log is cleared
        // after that, in this order.
        LogIirFaults();  // what earlier tests counted
        log_.Clear();
    }

    // Takes the block by value, so ones_ stays as it is, while cascade_ keeps its history from one
    // call to the next.
    Signal<2> Filter(Signal<2> block, const Biquad& biquad) {
        typename Cascade::Coefficients coefficients;
        coefficients.Set(0, biquad);
        cascade_.Process(block, coefficients);
        return block;
    }

    const Signal<2> ones_ = Signal<2>(128, StereoFrame::Ones());
    Cascade cascade_;
    CLogCapture log_;
};

using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(IirGuard, Precisions);

TYPED_TEST(IirGuard, BadInputGivesSilenceAndOneWarningForEachEpisode) {
    const Biquad lowpass = DesignLowpass(1000, 1);
    const auto fromRest = this->Filter(this->ones_, lowpass);
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        this->log_.Clear();
        auto block = this->ones_;
        block[17][1] = bad;
        // One bad sample in one lane silences the whole block in both. A NaN left in the history
        // would feed back into every later output, so the clean block after it must come out
        // exactly as from rest.
        EXPECT_EQ(PeakFrom(this->Filter(block, lowpass), 0), 0);
        EXPECT_EQ(PeakFrom(this->Filter(block, lowpass), 0), 0);
        EXPECT_EQ(LargestDifference(this->Filter(this->ones_, lowpass), fromRest), 0);
        EXPECT_EQ(this->log_.Text(), "") << "the audio thread only counts";
        LogIirFaults();
        LogIirFaults();
        // Two bad blocks and two calls give a single line: the first call reports the episode and
        // the second finds nothing new.
        EXPECT_EQ(this->log_.Lines().size(), 1u);
        EXPECT_TRUE(this->log_.Has(Severity::Warn, " Got invalid IIR input, resetting input and filter"));
    }
}

TYPED_TEST(IirGuard, OverflowFiltersAgainFromRestAndThenGivesUp) {
    // The output grows by about 1.5 per frame: 1.5^128 is about 3e22 and fits a float, 1.5^256 is
    // about 1e45 and does not. So the second block overflows, is filtered again from rest and
    // equals the first.
    const Biquad overflowsInTwoBlocks{.a1 = -1.5};
    const auto fromRest = this->Filter(this->ones_, overflowsInTwoBlocks);
    EXPECT_EQ(LargestDifference(this->Filter(this->ones_, overflowsInTwoBlocks), fromRest), 0);
    LogIirFaults();
    EXPECT_TRUE(this->log_.Has(Severity::Warn, " Ran into IIR overflow, resetting"));

    // 4^128 is about 1e77, too large for a float even from rest, so filtering again does not help
    // and the block is silenced. The default biquad then passes its input unchanged.
    EXPECT_EQ(PeakFrom(this->Filter(this->ones_, {.a1 = -4}), 0), 0);
    EXPECT_EQ(LargestDifference(this->Filter(this->ones_, {}), this->ones_), 0);
}

TEST(IirGuardInDouble, AValueTooLargeOnlyForTheOutputSilencesItsBlockAndLeavesTheHistory) {
    CLogCapture log;
    // The severity applies to the whole process; it is lowered so that the Verb4 line gets
    // through, and put back at the end for later tests.
    SetLogSeverity(Severity::Debug);
    CIirCascade<2, 1, double> cascade;
    CIirCascade<2, 1, double>::Coefficients coefficients;
    coefficients.Set(0, {.b0 = 10});
    auto block = Signal<2>(128, StereoFrame::Ones());
    // Ten times the largest float is about 3.4e39: the double history can hold it, the float
    // output cannot.
    block[40][0] = std::numeric_limits<float>::max();
    cascade.Process(block, coefficients);
    EXPECT_EQ(PeakFrom(block, 0), 0);
    LogIirFaults();
    EXPECT_TRUE(log.Has(Severity::Verb4, " IIR FPU exception, but no error"));

    block = Signal<2>(128, StereoFrame::Ones());
    cascade.Process(block, coefficients);
    EXPECT_EQ(PeakFrom(block, 0), 10);
    LogIirFaults();
    EXPECT_FALSE(log.Has(Severity::Warn, " Ran into IIR overflow, resetting"));
    SetLogSeverity(Severity::Info);
}

TEST(Crossover, EachBandIsTheProductOfItsEdgesAndAllAddUpFlat) {
    const std::array<float, 5> edges{80, 200, 1000, 3000, 7000};
    const auto design = CCrossover<6>::Design(edges);
    for (const double hz : {50, 200, 500, 3000, 12000}) {
        CCrossover<6> crossover;
        auto bands = Silence<16>(0.4);
        std::size_t done = 0;
        const auto sum = InBlocks(Sine<2>(hz, {1, 0.5f}, 0.4), {96}, [&](StereoBlock block) {
            // exchange returns where this block starts and moves done on to the next, so the bands
            // of all blocks end up one after another.
            const auto split = Block<16>(bands).subspan(std::exchange(done, done + block.size()), block.size());
            crossover.Split(block, split, design);
            SumBands(split, block);
        });
        EXPECT_NEAR(AmplitudeAt(sum, hz, 0), 1, 0.003) << hz;
        EXPECT_NEAR(AmplitudeAt(sum, hz, 1), 0.5, 0.002) << hz;

        double above = 1;
        for (int band = 0; band < 6; ++band) {
            // At its edge a band is at 1 / (1 + 1) = 0.5, or -6 dB. What is left, 1 - low, goes on
            // to the next band: at 200 Hz band 0 takes about 0.025, and band 1 gets about 0.975 *
            // 0.5 = 0.49. The last band has no upper edge.
            const double low = band < 5 ? 1 / (1 + std::pow(Warped(hz, edges[band]), 4)) : 1;
            EXPECT_NEAR(AmplitudeAt(bands, hz, 2 * band), above * low, 0.003) << hz << " Hz in band " << band;
            above *= 1 - low;
        }
    }
}

}  // namespace
}  // namespace vantik::dsp
