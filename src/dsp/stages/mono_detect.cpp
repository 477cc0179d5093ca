/*
 * Follows where the programme lies in the stereo image and keeps a mono or stereo verdict that
 * changes only after enough votes. Each block updates the slow level and the image, may then cast
 * a vote, and is folded last, because folding overwrites the samples that the image is measured
 * from. Image, votes and verdict carry over in the caller's `Meters`; the level, the vote clock
 * and the crossfade stay in the object.
 */
#include "dsp/stages/mono_detect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "dsp/filters/units.h"

namespace vantik::dsp {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;
constexpr std::size_t kVotePeriodFrames = 1920;  // 20 ms
constexpr int kMaxVotes = 50;

/// Quieter frames have no direction, and a quieter programme casts no votes: -40 dB.
constexpr float kAudibleLevel = 0.01f;
constexpr double kLevelSmoothingPerSecond = 0.004391807;  // a time constant of 228 s

// The share of the way that an estimate moves in one frame, for each unit of |L| + |R|.
constexpr float kCentreRate = 9.9933597e-5f;
constexpr float kSpreadRate = 0.0029936677f;

/// The arc tangent of 0 to 1, as exact as a float. Unlike the library's, it can run in vector registers.
float ArcTangent(float x) noexcept {
    // Highest power first, for Horner's rule in x * x. At x = 1 the coefficients add up to
    // 0.785398, an eighth of a turn.
    constexpr std::array kSeries{0.0028662257f,  -0.0161657367f, 0.0429096138f,
                                 -0.0752896400f, 0.1065626393f,  -0.1420889944f,
                                 0.1999355085f,  -0.3333314528f, 1.0f};
    float sum = 0;
#pragma GCC unroll 16
    for (const float coefficient : kSeries) {
        sum = sum * (x * x) + coefficient;
    }
    return sum * x;
}

/// The angle from the line of equal channels, up to a quarter turn: negative to the left, positive to the right.
float DirectionOf(float left, float right) noexcept {
    constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;
    const float mid = std::abs(right + left);
    const float side = std::abs(right - left);
    // The smaller over the larger stays within the 0 to 1 that `ArcTangent` covers, and the floor
    // keeps silence from dividing 0 by 0. Left alone gives mid = side, so -45 degrees; L = 1, R =
    // -1 gives mid = 0, a quarter turn.
    const float fromAxis = ArcTangent(std::min(mid, side) / std::max(std::max(mid, side), kLevelFloor));
    const float angle = side > mid ? kQuarterTurn - fromAxis : fromAxis;
    return std::abs(left) > std::abs(right) ? -angle : angle;
}

/// Loud frames move the estimates faster.
CMonoDetect::Image FollowImage(CMonoDetect::Image image, ConstStereoBlock block, float centreRange) noexcept {
    std::array<float, kMaxBlockFrames> directions;
    std::array<float, kMaxBlockFrames> centreWeights;
    std::array<float, kMaxBlockFrames> spreadWeights;
    for (std::size_t frame = 0; frame < block.size(); ++frame) {
        const float left = block[frame][0];
        const float right = block[frame][1];
        const float level = std::abs(left) + std::abs(right);
        const float weight = level < kAudibleLevel ? 0 : level;
        directions[frame] = DirectionOf(left, right);
        // The range counts from 0, not from the present centre. The cap at 1 keeps a huge sample
        // from carrying an estimate past its goal.
        centreWeights[frame] = std::min(std::abs(directions[frame]) <= centreRange ? weight * kCentreRate : 0, 1.0f);
        spreadWeights[frame] = std::min(weight * kSpreadRate, 1.0f);
    }
    // Each frame builds on the last, so this stands apart from the independent work above. The
    // offset needs the centre just moved, and the spread the offset just moved.
    for (std::size_t frame = 0; frame < block.size(); ++frame) {
        image.centre += centreWeights[frame] * (directions[frame] - image.centre);
        const float fromCentre = directions[frame] - image.centre;
        image.offset += spreadWeights[frame] * (fromCentre - image.offset);
        image.spread += spreadWeights[frame] * (std::abs(fromCentre - image.offset) - image.spread);
    }
    return image;
}

// The count stops at `votesToSwitch` either way, and one more vote flips the verdict: with 10,
// settled mono takes 20 stereo votes from 10 to -10 and a 21st to switch, some 420 ms. Between the
// two spread limits, with a small offset, the count holds.
void Vote(const CMonoDetect::Settings& settings, CMonoDetect::Meters& meters) noexcept {
    if (std::abs(meters.image.offset) > settings.maxOffset || meters.image.spread > settings.stereoSpread) {
        if (meters.votes > -settings.votesToSwitch) {
            --meters.votes;
        } else {
            meters.mono = false;
        }
    } else if (meters.image.spread < settings.monoSpread) {
        if (meters.votes < settings.votesToSwitch) {
            ++meters.votes;
        } else {
            meters.mono = true;
        }
    }
}

}  // namespace

// The count is at least 1 because `Report` divides by it.
CMonoDetect::Settings CMonoDetect::Prepare(const MonoDetectSettings& detection, const StageContext& context) {
    const auto radians = [](float degrees) { return static_cast<float>(degrees * kRadiansPerDegree); };
    return {.centreRange = radians(detection.avgpan_max),
            .maxOffset = radians(detection.panmax),
            .monoSpread = radians(detection.threshold_m),
            .stereoSpread = radians(detection.threshold_s),
            .votesToSwitch = std::clamp(detection.count, 1, kMaxVotes),
            .forceMono = detection.forcemono,
            .levelSmoothing = static_cast<float>(kLevelSmoothingPerSecond * context.timing.Seconds())};
}

void CMonoDetect::Report(const Meters& meters, const Settings& settings, MonoDetectVu& vu) {
    const auto degrees = [](float radians) { return static_cast<float>(radians / kRadiansPerDegree); };
    vu.active = meters.mono;
    vu.avgpan = degrees(meters.image.centre);
    vu.vucount = meters.votes * 100 / settings.votesToSwitch;
    vu.pan = degrees(meters.image.offset);
    vu.dev = degrees(meters.image.spread);
}

void CMonoDetect::Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept {
    // From 0, a steady peak of 0.1 takes some 24 s to lift the level above 0.01, where votes
    // begin.
    level_ += (PeakOf(block).maxCoeff() - level_) * settings.levelSmoothing;
    meters.image = FollowImage(meters.image, block, settings.centreRange);
    // `IsVoteDue` must come first: it counts the frames of quiet blocks too.
    if (IsVoteDue(block.size()) && level_ > kAudibleLevel) {
        Vote(settings, meters);
    }
    FoldToMono(block, meters.mono && settings.forceMono);
}

bool CMonoDetect::IsVoteDue(std::size_t frames) noexcept {
    framesSinceVote_ += frames;
    const bool due = framesSinceVote_ >= kVotePeriodFrames;
    // The remainder carries over, so the average period holds: blocks of 512 frames vote at 2048
    // and keep 128.
    framesSinceVote_ %= kVotePeriodFrames;
    return due;
}

void CMonoDetect::FoldToMono(StereoBlock block, bool wanted) noexcept {
    // Once the fold is no longer wanted, the crossfade still has to run until it is bypassed.
    if (!wanted && crossfade_.IsBypassed()) return;
    CBlockBuffer<2> monoBuffer;
    const auto mono = monoBuffer.First(block.size());
    std::ranges::transform(block, mono.begin(),
                           [](const StereoFrame& frame) { return StereoFrame::Constant(frame.mean()); });
    crossfade_.Process(wanted, mono, block, block);
}

}  // namespace vantik::dsp
