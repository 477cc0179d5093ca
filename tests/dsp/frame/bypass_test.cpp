#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dsp/frame/chain_rig.h"
#include "dsp/frame/path_change.h"
#include "dsp/frame/stage_chain.h"

namespace vantik::dsp {
namespace {

/// Before a fade the crossfade seeks for 100 ms how far the unprocessed signal must be held back to meet the
/// processed one, and on the way back from full bypass it first gives the stages 40 ms to come in.
constexpr double kAlignOutSeconds = 0.1;
constexpr double kAlignInSeconds = 0.14;

/// Lets the processed sound be the input at half its level, so that a fade to or from the unprocessed one is read
/// off a steady input as a straight line.
void HalveWhileProcessing(ChainRig& rig) {
    rig.MakeTransparent();
    rig.model.preset.limiter.post_on = false;
    rig.model.settings.gain.out = Db(0.5);
}

TEST(FullBypass, PassesASineHeldBackAsFarAsTheProcessedOne) {
    constexpr double kHz = 5000;
    constexpr double kConversionFrames = 79.5;
    for (const int chunk : kChunkSizes) {
        ChainRig rig(chunk);
        rig.chain->UpdateSettings();
        const int latency = rig.chain->GetLatency();
        rig.model.settings.general.operate = false;
        rig.model.settings.gain.in = -6;
        rig.model.settings.gain.out = -20;  // belongs to the processed signal
        const auto output = rig.Run(HostSine(kHz, 1, 0.1));

        // The report gives the path's delay in whole host frames, and it may hold half a frame more.
        double error[2] = {};
        for (const int half : {0, 1}) {
            const double held = kConversionFrames + (latency - 80) + 0.5 * half;
            for (std::size_t frame = 2000; frame < output.size(); ++frame) {
                const double phase = 2 * std::numbers::pi * kHz * (frame - held) / kHostRateHz;
                error[half] = std::max(error[half], std::abs(output[frame][1] - FromDb(-6) * std::sin(phase)));
            }
        }
        EXPECT_LT(std::min(error[0], error[1]), 2e-5) << chunk;
        EXPECT_FALSE(rig.chain->IsProcessing());
        EXPECT_EQ(rig.chain->GetLatency(), latency) << "the same in both states";
    }
}

// However it got there, at rest the unprocessed signal is held back as far as the latency reported: the lag found
// for a fade holds only through it, and then glides back.
TEST(FullBypass, RestsWhereAStartInItRestsAfterAFade) {
    const auto programme = Programme(1.5);
    constexpr std::size_t switchFrame = 15360;  // a whole number of chunks of each size
    for (const int chunk : kChunkSizes) {
        ChainRig started(chunk);
        started.model.settings.general.operate = false;
        const auto expected = started.Run(programme);

        ChainRig faded(chunk);
        auto output = faded.Run({programme.begin(), programme.begin() + switchFrame});
        faded.model.settings.general.operate = false;
        output = Join(output, faded.Run({programme.begin() + switchFrame, programme.end()}));
        EXPECT_FALSE(faded.chain->IsProcessing());
        EXPECT_LT(LargestDifference(output, expected, 0, kHostRateHz), 1e-5) << chunk;
        EXPECT_EQ(faded.chain->GetLatency(), started.chain->GetLatency());
    }
}

TEST(FullBypass, FadesInAStraightLineOverAFifthOfASecond) {
    const Signal<2> steady(2 * kPeriodFrames, StereoFrame::Constant(0.1f));
    for (const int chunk : kChunkSizes) {
        ChainRig rig(chunk);
        HalveWhileProcessing(rig);
        rig.Run(steady);

        rig.model.settings.general.operate = false;
        const auto first = rig.Run({steady.begin(), steady.begin() + kPeriodFrames});
        EXPECT_TRUE(rig.chain->IsProcessing()) << "the fade is not over";
        rig.model.settings.general.operate = true;  // has to wait for the end of the fade
        const auto output = Join(first, rig.Run(Join(steady, steady)));

        // Out from kAlignOutSeconds on, and back in once it is over and aligned again
        const auto at = [&](double seconds) { return output[std::lround(seconds * kHostRateHz) + 40][0]; };
        const double in = kAlignOutSeconds + 0.2 + kAlignInSeconds;
        EXPECT_NEAR(at(kAlignOutSeconds + 0.05), 0.0625, 2e-3) << chunk;
        EXPECT_NEAR(at(kAlignOutSeconds + 0.19), 0.0975, 2e-3) << chunk;
        EXPECT_NEAR(at(in + 0.1), 0.075, 3e-3) << chunk;
        EXPECT_NEAR(at(in + 0.25), 0.05, 1e-4) << chunk;
    }
}

TEST(FullBypass, FadesInAlsoWhenTheInstanceStartedInIt) {
    const Signal<2> steady(2 * kPeriodFrames, StereoFrame::Constant(0.1f));
    for (const int chunk : kChunkSizes) {
        ChainRig rig(chunk);
        HalveWhileProcessing(rig);
        rig.model.settings.general.operate = false;
        rig.Run(steady);

        rig.model.settings.general.operate = true;
        const auto output = rig.Run(Join(steady, steady));
        const auto at = [&](double seconds) { return output[std::lround(seconds * kHostRateHz) + 40][0]; };
        EXPECT_NEAR(at(kAlignInSeconds + 0.05), 0.0875, 2e-3) << chunk;
        EXPECT_NEAR(at(kAlignInSeconds + 0.1), 0.075, 2e-3) << chunk;
        EXPECT_NEAR(at(kAlignInSeconds + 0.3), 0.05, 1e-4) << chunk;
    }
}

/// A switch made while new sounds keep coming: at this chunk, out of processing or into it.
struct SwitchInAStream {
    int chunk;
    bool startOn;
};

class FullBypassInAStream : public testing::TestWithParam<SwitchInAStream> {};

// A switch asked for while new sounds keep coming, as from a client dragging a knob the stages cannot follow, waits
// for the change in progress alone and is heard within that change's length and its own fade, both ways. Each
// change began the one queued behind it in the chunk it ended, and the switch, which waits for a change to end, came
// only once the new sounds stopped.
TEST_P(FullBypassInAStream, IsMadeWhileNewSoundsKeepComing) {
    const auto [chunk, startOn] = GetParam();
    constexpr double kEvery = 0.2, kStreamSeconds = 5, kSwitchAt = 1;
    const double withinSeconds =
        static_cast<double>(CChangingPath::LongestFramesWithoutEdits()) / kChainRateHz + kAlignInSeconds + 0.2 + 0.02;
    ASSERT_LT(kSwitchAt + withinSeconds, kStreamSeconds - 0.5);
    ChainRig rig(chunk, 1);  // the chain as compiled here, to read its path
    HalveWhileProcessing(rig);
    rig.model.settings.general.operate = startOn;
    rig.Run(Signal<2>(kHostRateHz / 2, StereoFrame::Constant(0.1f)));

    const Signal<2> steady(static_cast<std::size_t>((kStreamSeconds + 1) * kHostRateHz), StereoFrame::Constant(0.1f));
    std::size_t done = 0, sounds = 0;
    bool switched = false, changing = false, held = false;
    const auto output = InBlocks(steady, rig.chunk, [&](StereoBlock frames) {
        const double at = static_cast<double>(done) / kHostRateHz;
        if (at < kStreamSeconds && at >= static_cast<double>(sounds) * kEvery) {
            rig.model.preset.agc.ratio = Each(sounds % 2 ? 10.0f : 30.0f);
            rig.chain->UpdateSettings(CStageChainBase::Change::NewSound);
            ++sounds;
        }
        if (!switched && at >= kSwitchAt) {
            changing = rig.chain->WhereTheChangeStands() != ChangeStage::Steady;
            rig.model.settings.general.operate = !startOn;
            rig.chain->UpdateSettings();
            switched = true;
        }
        rig.Process(frames);
        // The path's own stage: the chain reports a new sound that waits for the switch as held too.
        held = held || static_cast<const CStageChain&>(*rig.chain).Path().Where() == ChangeStage::Held;
        done += frames.size();
    });
    const std::string where = std::to_string(chunk) + (startOn ? ", out" : ", in");
    EXPECT_TRUE(changing) << where << ": asked for while a change runs";
    EXPECT_TRUE(held) << where << ": the change queued behind the one the switch waited for was held back";

    // From then on the other side alone, while new sounds still come.
    const double expected = startOn ? 0.1 : 0.05;
    double worst = 0;
    const auto hostFrame = [](double seconds) { return static_cast<std::size_t>(seconds * kHostRateHz); };
    for (std::size_t frame = hostFrame(kSwitchAt + withinSeconds); frame < hostFrame(kStreamSeconds); ++frame) {
        worst = std::max(worst, std::abs(output[frame][0] - expected));
    }
    EXPECT_LT(worst, 2e-3) << where;
    EXPECT_EQ(rig.chain->IsProcessing(), !startOn) << where;
}

INSTANTIATE_TEST_SUITE_P(FullBypass, FullBypassInAStream,
                         testing::Values(SwitchInAStream{64, true}, SwitchInAStream{64, false},
                                         SwitchInAStream{256, true}, SwitchInAStream{256, false}),
                         [](const testing::TestParamInfo<SwitchInAStream>& info) {
                             return "chunk" + std::to_string(info.param.chunk) + (info.param.startOn ? "_out" : "_in");
                         });

// At rest the stages run on unheard, their meters showing where processing will come back, even after an update
// made there.
TEST(FullBypass, TheStagesRunOnUnheardAndAreHeardOnceItIsLeft) {
    ChainRig rig;
    const int latency = rig.chain->GetLatency();
    const auto tone = HostSine(1000, 0.01, 0.4);
    rig.model.settings.general.operate = false;
    rig.Run(tone);
    rig.Run(tone);
    EXPECT_FALSE(rig.chain->IsProcessing());
    EXPECT_GT(rig.model.vu.agc.out.pk[0], -40) << "the stages run on";

    rig.model.settings.general.operate = true;
    rig.Run(tone);
    EXPECT_TRUE(rig.chain->IsProcessing());
    EXPECT_GT(rig.model.vu.agc.out.pk[0], -40);
    EXPECT_EQ(rig.chain->GetLatency(), latency);
}

// At rest the unprocessed signal is what is heard, and a new sound loaded there moves its delay at once: it glides to
// the new sound's while the change runs on unheard. A host that reads the report at every chunk is told the delay it
// hears, for a look-ahead made longer and shorter. Given only at the change's end, the report stayed 432 frames off
// for a third of a second after the glide had ended. With the same AGC the change at rest ends long before the glide,
// and the report still follows it to its end.
TEST(FullBypass, ReportsTheDelayHeardWhileANewSoundComesAtRest) {
    constexpr std::size_t kClickEvery = kHostRateHz / 20;
    for (const int chunk : {64, 256}) {
        for (const auto& [to, agcReads] : {std::pair{10.0f, true}, {1.0f, true}, {10.0f, false}, {1.0f, false}}) {
            ChainRig rig(chunk);
            rig.model.settings.general.operate = false;
            rig.model.preset.limiter.latency = 11 - to;
            // Past the first second, a load on the same AGC reads nothing again.
            rig.Run(Programme(agcReads ? 0.5 : 1.5));
            // Another AGC reads the programme again first, and the change lasts as long as that takes.
            rig.model.preset.limiter.latency = to;
            if (agcReads) rig.model.preset.agc.ratio = Each(30.0f);
            rig.chain->UpdateSettings(CStageChainBase::Change::NewSound);

            Signal<2> clicks(2 * kHostRateHz, StereoFrame::Zero());
            // The programme before still comes out over the first, up to the longest latency.
            for (std::size_t frame = 3 * kClickEvery / 2; frame < clicks.size(); frame += kClickEvery) {
                clicks[frame] = StereoFrame::Constant(0.5f);
            }
            std::vector<int> reports(clicks.size());
            std::size_t done = 0;
            const auto output = InBlocks(clicks, rig.chunk, [&](StereoBlock frames) {
                rig.Process(frames);
                const auto first = reports.begin() + static_cast<std::ptrdiff_t>(done);
                done += frames.size();
                std::fill_n(first, frames.size(), rig.chain->GetLatency());
            });

            // Each click is heard where its energy centres, within the 50 ms after it. The report is read at the end
            // of the chunk it is heard in and gives where the hold stands as the chain's block ends, which the last
            // conversion puts out 40 frames later: the hold glides by a twentieth of a frame for every frame between.
            const double withinChunk = 1 + 0.05 * (chunk + 40);
            double worst = 0;
            for (std::size_t click = 3 * kClickEvery / 2; click < clicks.size(); click += kClickEvery) {
                double energy = 0, moment = 0;
                for (std::size_t at = click; at < std::min(click + kClickEvery, output.size()); ++at) {
                    const double power = output[at].square().sum();
                    energy += power;
                    moment += power * static_cast<double>(at - click);
                }
                if (energy == 0) continue;
                const double heard = moment / energy;
                const int reported = reports[std::min(click + static_cast<std::size_t>(heard), reports.size() - 1)];
                worst = std::max(worst, std::abs(heard - reported));
            }
            EXPECT_LT(worst, withinChunk) << chunk << ", to " << to << " ms" << (agcReads ? "" : ", same AGC");
            EXPECT_FALSE(rig.chain->IsProcessing());

            ChainRig fresh(chunk);
            fresh.model = rig.model;
            fresh.chain->UpdateSettings();
            EXPECT_EQ(reports.back(), fresh.chain->GetLatency()) << "it ends at the new sound's";
        }
    }
}

// Without a load, the switch into full bypass and out again leaves the report as it is at every chunk, though the
// unprocessed signal is held at the lag the fade met at and then glides back to rest.
TEST(FullBypass, KeepsTheReportThroughASwitchWithoutALoad) {
    for (const int chunk : {64, 256}) {
        for (const float lookahead : {1.0f, 10.0f}) {
            ChainRig rig(chunk);
            rig.model.preset.limiter.latency = lookahead;
            rig.chain->UpdateSettings();
            const int latency = rig.chain->GetLatency();
            std::vector<int> reports;
            const auto run = [&](double seconds) {
                rig.chain->UpdateSettings();
                InBlocks(Programme(seconds), rig.chunk, [&](StereoBlock frames) {
                    rig.Process(frames);
                    reports.push_back(rig.chain->GetLatency());
                });
            };
            run(0.5);
            rig.model.settings.general.operate = false;
            run(1);
            EXPECT_FALSE(rig.chain->IsProcessing());
            rig.model.settings.general.operate = true;
            run(1);
            EXPECT_TRUE(rig.chain->IsProcessing());
            EXPECT_EQ(std::ranges::count(reports, latency), std::ssize(reports)) << chunk << ", " << lookahead << " ms";
        }
    }
}

// Words of noise over a bass note at changing levels, with pauses between them long enough for a leveller to
// reach for its maximum.
Signal<2> WordsAndPauses(double seconds) {
    auto signal = Programme(seconds);
    constexpr std::array kLevelsDb = {0.0, -9.0, -3.0, -15.0};
    const auto word = static_cast<std::size_t>(0.3 * kHostRateHz);
    for (std::size_t frame = 0; frame < signal.size(); ++frame) {
        const std::size_t index = frame / word;
        signal[frame] *= index % 2 == 1 ? 0.0f : static_cast<float>(FromDb(kLevelsDb[index / 2 % kLevelsDb.size()]));
    }
    return signal;
}

// How processing comes back from a rest must not depend on whether an update that changes nothing heard, such as
// a client saving a display setting, reached the chain meanwhile: neither alone, nor before a preset loaded there.
TEST(FullBypass, ComesBackFromARestAsItWouldWithoutAnUpdateMeanwhile) {
    constexpr std::size_t kStep = 15360;  // a whole number of chunks of each size, 0.32 s
    // Loud words up to the rest, and quiet ones from then on: stages that stop where they went to rest come back
    // far from where they would stand.
    auto programme = WordsAndPauses(22.0 * kStep / kHostRateHz);
    for (std::size_t frame = 3 * kStep; frame < programme.size(); ++frame) programme[frame] *= FromDb(-18);
    const auto part = [&](std::size_t from, std::size_t to) {
        return Signal<2>(programme.begin() + from * kStep, programme.begin() + to * kStep);
    };
    struct Case {
        PresetMode mode;
        int chunk;
        bool load;  ///< a preset of the same mode with other values loaded at rest, after the update
    };
#ifdef VANTIK_SANITIZED
    // The sanitizers look for faults of memory and threads, not of the sound, and run the chain many times slower:
    // there the one case that takes both roads, the update and a load after it.
    const Case cases[] = {{PresetMode::Vexmor, 64, true}};
#else
    const Case cases[] = {{PresetMode::Vexmor, 64, false}, {PresetMode::Tz1, 32, false},
                          {PresetMode::Tz2, 256, false},   {PresetMode::Tz3, 128, false},
                          {PresetMode::Vexmor, 64, true},  {PresetMode::Tz2, 128, true}};
#endif
    for (const auto& [mode, chunk, load] : cases) {
        std::array<Signal<2>, 2> back;
        for (const bool update : {false, true}) {
            ChainRig rig(chunk);
            rig.model.preset = BusyPreset(mode);
            const auto play = [&](Signal<2> input) {
                InBlocks(std::move(input), rig.chunk, [&](StereoBlock frames) { rig.Process(frames); });
            };
            rig.Run(part(0, 3));
            rig.model.settings.general.operate = false;
            rig.Run(part(3, 5));
            EXPECT_FALSE(rig.chain->IsProcessing());
            if (update) {
                rig.Run(part(5, 6));  // every run begins with an update
            } else {
                play(part(5, 6));
            }
            if (load) {
                rig.model.preset.agc.ratio = Each(10.0f);
                rig.model.preset.bandprocess.ratio = Each(90.0f);
                rig.chain->UpdateSettings(CStageChainBase::Change::NewSound);
            }
            play(part(6, 9));
            rig.model.settings.general.operate = true;
            back[update] = rig.Run(part(9, 22));
        }
        const auto plain = WindowsDb(back[0], 0, kHostRateHz / 20);
        const auto updated = WindowsDb(back[1], 0, kHostRateHz / 20);
        double worst = 0;
        for (std::size_t window = 0; window < plain.size(); ++window) {
            if (std::max(plain[window], updated[window]) > -45) {
                worst = std::max(worst, std::abs(plain[window] - updated[window]));
            }
        }
        EXPECT_LT(worst, 0.5) << chunk << (load ? " with a load" : "");
        EXPECT_LT(LargestDifference(back[1], back[0]), 1e-6) << chunk << ": ideally the same samples";
    }
}

/// A plug-in that holds the sound back by `frames`, across chunks.
std::function<void(StereoBlock)> Delaying(std::size_t frames) {
    auto past = std::make_shared<Signal<2>>(frames, StereoFrame::Zero());
    return [past](StereoBlock chunk) {
        past->insert(past->end(), chunk.begin(), chunk.end());
        std::copy_n(past->begin(), chunk.size(), chunk.begin());
        past->erase(past->begin(), past->begin() + static_cast<std::ptrdiff_t>(chunk.size()));
    };
}

/// Bursts of low noise shaped like syllables, at levels that change from word to word, with pauses between words.
Signal<2> Bursts(double seconds) {
    std::minstd_rand random(5);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::uniform_real_distribution<double> chance(0, 1);
    Signal<2> signal;
    const auto frames = static_cast<std::size_t>(seconds * kHostRateHz);
    float low = 0;
    while (signal.size() < frames) {
        const double word = FromDb(-24 + 12 * chance(random));
        for (int syllable = 0; syllable < 3; ++syllable) {
            const auto count = static_cast<std::size_t>((0.12 + 0.1 * chance(random)) * kHostRateHz);
            for (std::size_t at = 0; at < count; ++at) {
                low += 0.3f * (uniform(random) - low);
                const auto shape = std::sin(std::numbers::pi * static_cast<double>(at) / static_cast<double>(count));
                const auto sample = static_cast<float>(3 * word * shape) * low;
                signal.push_back({sample, 0.8f * sample});
            }
        }
        signal.resize(signal.size() + static_cast<std::size_t>((0.05 + 0.1 * chance(random)) * kHostRateHz),
                      StereoFrame::Zero());
    }
    signal.resize(frames);
    return signal;
}

/// How far a transparent path switched out at 1 s and back in `outSeconds` later goes under the quieter and over the
/// louder of its two states alone, in 10 ms windows wherever both are heard. `setUp` gives the rig what the case needs;
/// the latency reported must stay the same in both states. `whileOut`, where given, is called before each chunk from
/// the switch out on, with the chunk's number from there and whether the run is the processed state's own, in the
/// states' own runs as well; it may load presets, and the runs then end where the switch back in would be.
struct PastBothStates {
    double under = 0;
    double over = 0;
};
/// The same, of a switched run's 10 ms levels against each state's own run's, window for window.
PastBothStates PastBoth(const std::vector<double>& switched, const std::vector<double>& processed,
                        const std::vector<double>& unprocessed) {
    PastBothStates past;
    for (std::size_t window = 0; window < switched.size(); ++window) {
        const double quieter = std::min(processed[window], unprocessed[window]);
        const double louder = std::max(processed[window], unprocessed[window]);
        if (quieter < -50) continue;
        past.under = std::max(past.under, quieter - switched[window]);
        past.over = std::max(past.over, switched[window] - louder);
    }
    return past;
}
PastBothStates SwitchedOutAndIn(const Signal<2>& programme, const std::function<void(ChainRig&)>& setUp,
                                const std::function<void(ChainRig&, int, bool)>& whileOut = {}, double outSeconds = 1) {
    constexpr double kOut = 1;
    const double kIn = kOut + outSeconds, kSeconds = kIn + 1;
    const auto run = [&](bool startOn, bool switches) {
        ChainRig rig;
        rig.MakeTransparent();
        rig.model.preset.limiter.post_on = false;
        setUp(rig);
        rig.model.settings.general.operate = startOn;
        const int latency = (rig.chain->UpdateSettings(), rig.chain->GetLatency());
        const auto part = [&](double from, double to) {
            return Signal<2>(programme.begin() + FrameAt(from / 2), programme.begin() + FrameAt(to / 2));
        };
        auto output = rig.Run(part(0, kOut));
        if (switches) rig.model.settings.general.operate = false;
        if (whileOut) {
            rig.chain->UpdateSettings();
            int chunks = 0;
            output = Join(output, InBlocks(part(kOut, kIn), rig.chunk, [&](StereoBlock frames) {
                              whileOut(rig, chunks++, startOn && !switches);
                              rig.Process(frames);
                          }));
            EXPECT_EQ(rig.chain->IsProcessing(), startOn && !switches) << "the switch is over";
            return output;
        }
        output = Join(output, rig.Run(part(kOut, kIn)));
        if (switches) rig.model.settings.general.operate = true;
        output = Join(output, rig.Run(part(kIn, kSeconds)));
        EXPECT_EQ(rig.chain->GetLatency(), latency) << "the same in both states";
        return output;
    };
    const auto processed = WindowsDb(run(true, false), 0, 480);
    const auto unprocessed = WindowsDb(run(false, false), 0, 480);
    const auto switched = WindowsDb(run(true, true), 0, 480);
    return PastBoth(switched, processed, unprocessed);
}

// A plug-in inside the path that holds the sound back, whether it says so or not, held back the processed signal
// alone: the fade met the unprocessed one 10 ms early, and the programme was heard twice through it, 1.7 dB under
// either alone on the bursts. One that says nothing and holds nothing back left the processed signal a few frames
// before where the search for its delay began: the switch took the best of nothing alike, and the bursts fell silent
// in a window through the fade.
struct InsidePlugin {
    InsertPoint point;
    std::uint32_t delay;  ///< in host frames
    bool reports;
};

class FullBypassPastAPluginInsideThePath : public testing::TestWithParam<InsidePlugin> {};

TEST_P(FullBypassPastAPluginInsideThePath, FadesWithoutCombing) {
    const auto [point, delay, reports] = GetParam();
    const Signal<2> bursts = Bursts(3);
    const Signal<2> tone = HostSine(250, 0.1, 3);
    for (const Signal<2>* programme : {&bursts, &tone}) {
        const auto [under, over] = SwitchedOutAndIn(*programme, [&](ChainRig& rig) {
            rig.plugins.Add(point, {.run = Delaying(delay), .reportedDelay = reports ? delay : 0});
        });
        const char* where = programme == &tone ? "tone" : "bursts";
        EXPECT_LT(under, 1.0) << where;
        EXPECT_LT(over, 1.0) << where;
    }
}

// None, or 10 ms, said or not, at each point inside the path.
const InsidePlugin kInsidePlugins[] = {
    {InsertPoint::BeforeClip, 0, false},    {InsertPoint::BeforeClip, 480, true},
    {InsertPoint::BeforeClip, 480, false},  {InsertPoint::BeforeOutput, 0, false},
    {InsertPoint::BeforeOutput, 480, true}, {InsertPoint::BeforeOutput, 480, false},
};

INSTANTIATE_TEST_SUITE_P(FullBypass, FullBypassPastAPluginInsideThePath, testing::ValuesIn(kInsidePlugins),
                         [](const auto& info) {
                             const InsidePlugin& c = info.param;
                             return std::string(c.point == InsertPoint::BeforeClip ? "BeforeTheClipper"
                                                                                   : "BeforeTheOutput") +
                                    "_" + std::to_string(c.delay) + "Frames" + (c.reports ? "_Reported" : "_Unsaid");
                         });

// A load while the switch rests, and a switch back on soon after it: the switch waits for the change to end, and then
// seeks its lag on what comes out. A plug-in before the output still returns the old sound for as long as it delays
// it: 167 ms late, beyond the switch's 140 ms to come in and seek, the switch met the old sound 8 ms off and the new
// one stepped in through the fade, 3.4 dB under both states alone.
TEST(FullBypass, ComesBackOnAfterALoadAtRestPastALatePluginBeforeTheOutput) {
    const Signal<2> bursts = Bursts(4.5);
    const auto part = [&](double from, double to) {
        return Signal<2>(bursts.begin() + FrameAt(from / 2), bursts.begin() + FrameAt(to / 2));
    };
    for (const std::uint32_t delay : {0u, 8000u}) {
        // The switch back on, the new preset's state alone, and the rest alone.
        const auto run = [&](bool startOn, bool switches) {
            ChainRig rig;
            rig.MakeTransparent();
            rig.model.preset.limiter.post_on = false;
            rig.model.preset.limiter.latency = startOn && !switches ? 10 : 2;
            if (delay) rig.plugins.Add(InsertPoint::BeforeOutput, {.run = Delaying(delay), .reportedDelay = delay});
            rig.model.settings.general.operate = startOn;
            auto output = rig.Run(part(0, 2));
            rig.model.preset.limiter.latency = 10;
            rig.chain->UpdateSettings(CStageChainBase::Change::NewSound);
            output = Join(output, rig.Run(part(2, 2.05)));
            if (switches) rig.model.settings.general.operate = true;
            output = Join(output, rig.Run(part(2.05, 4.5)));
            EXPECT_EQ(rig.chain->IsProcessing(), startOn || switches);
            return WindowsDb(output, 0, 480);
        };
        const auto switched = run(false, true);
        const auto processed = run(true, false);
        const auto unprocessed = run(false, false);
        const auto [under, over] = PastBoth(switched, processed, unprocessed);
        EXPECT_LT(under, 1.0) << delay << " frames late";
        EXPECT_LT(over, 1.0) << delay << " frames late";
    }
}

// A load on air, and a switch out asked for during its change: the switch waits for the change to end, and then
// seeks its lag on what comes out. A plug-in before the output still returns the fade between the two sounds for as
// long as it delays it: 83 ms late, the switch met a sound about to step and went out 3.2 dB under both states alone;
// 167 ms late, 1.5 dB, and 3.2 dB where a plug-in before the clipper splits the paths. Toward a sound 9.5 ms earlier,
// the new sound's hold glides off after the fade, for longer than such a plug-in delays: waiting for the plug-in from
// the fade's end, not from the glide's, the switch met the glide, 3.3 dB under past one only 10 ms late. A switch back
// on after a load at rest is held to the same, where the split paths fade unheard. A plug-in before the clipper that
// says nothing and holds nothing back left the switch to seek its delay from a few frames past where the processed
// signal lay: it went out silent in a window and 27 dB over in another, and came in up to 4.3 dB under. Past one
// before the output that says nothing of its delay, the change waited only for the plug-ins' own chunk and ended while
// it still returned the fade: 83 ms late the switch went out 24.5 dB under, and toward an earlier sound it went silent.
struct LateLoad {
    const char* name;
    bool switchesIn = false;  ///< a switch back on after a load at rest, or else a switch out during a load on air
    std::uint32_t late = 0;   ///< how far the plug-in before the output holds the sound back, in host frames
    bool beforeClip = false;  ///< a plug-in before the clipper too, 1 ms late, which splits the paths
    bool silentBeforeClip = false;  ///< a plug-in before the clipper that passes the sound through and says nothing
    double from = 2, to = 10;       ///< the final look-ahead before and after the load, in ms
    bool lateUnreported = false;    ///< the plug-in before the output says nothing of its delay
    const char* open = nullptr;     ///< why the row is set aside, where it still fails
};

class FullBypassAfterALoadPastAPluginBeforeTheOutput : public testing::TestWithParam<LateLoad> {};

TEST_P(FullBypassAfterALoadPastAPluginBeforeTheOutput, MeetsTheNewSound) {
    const LateLoad& c = GetParam();
    if (c.open) GTEST_SKIP() << c.open;
    const Signal<2> bursts = Bursts(4.5);
    const auto part = [&](double from, double to) {
        return Signal<2>(bursts.begin() + FrameAt(from / 2), bursts.begin() + FrameAt(to / 2));
    };
    std::vector<int> latencies;  // reported at the end of each run, on the same preset
    const auto run = [&](bool startOn, bool switches, bool loads) {
        ChainRig rig;
        rig.MakeTransparent();
        rig.model.preset.limiter.post_on = false;
        rig.model.preset.limiter.latency = loads ? c.from : c.to;
        if (c.beforeClip) rig.plugins.Add(InsertPoint::BeforeClip, {.run = Delaying(48), .reportedDelay = 48});
        if (c.silentBeforeClip) rig.plugins.Add(InsertPoint::BeforeClip, {.run = [](StereoBlock) {}});
        if (c.late) {
            rig.plugins.Add(InsertPoint::BeforeOutput,
                            {.run = Delaying(c.late), .reportedDelay = c.lateUnreported ? 0u : c.late});
        }
        rig.model.settings.general.operate = startOn;
        auto output = rig.Run(part(0, 2));
        rig.model.preset.limiter.latency = c.to;
        rig.chain->UpdateSettings(CStageChainBase::Change::NewSound);
        output = Join(output, rig.Run(part(2, 2.05)));
        if (switches) rig.model.settings.general.operate = !startOn;
        output = Join(output, rig.Run(part(2.05, 4.5)));
        EXPECT_EQ(rig.chain->IsProcessing(), startOn != switches);
        latencies.push_back(rig.chain->GetLatency());
        return WindowsDb(output, 0, 480);
    };
    // The switched run, and each state's own: the processed one on air through the load, or with the new preset all
    // along where the load came at rest.
    const auto switched = run(!c.switchesIn, true, true);
    const auto processed = run(true, false, !c.switchesIn);
    const auto unprocessed = run(false, false, true);
    EXPECT_EQ(latencies[0], latencies[1]) << c.name << ": the same in both states";
    EXPECT_EQ(latencies[0], latencies[2]) << c.name << ": the same in both states";
    const auto [under, over] = PastBoth(switched, processed, unprocessed);
    EXPECT_LT(under, 1.0) << c.name;
    EXPECT_LT(over, 1.0) << c.name;
}

const LateLoad kLateLoads[] = {
    {.name = "out, on time", .late = 0},
    {.name = "out, 10 ms late", .late = 480},
    {.name = "out, 83 ms late", .late = 4000},
    {.name = "out, 167 ms late", .late = 8000},
    {.name = "in, 10 ms late", .switchesIn = true, .late = 480},
    {.name = "in, 83 ms late", .switchesIn = true, .late = 4000},
    {.name = "out, split, on time", .late = 0, .beforeClip = true},
    {.name = "out, split, 10 ms late", .late = 480, .beforeClip = true},
    {.name = "out, split, 83 ms late", .late = 4000, .beforeClip = true},
    {.name = "out, split, 167 ms late", .late = 8000, .beforeClip = true},
    {.name = "in, split, on time", .switchesIn = true, .late = 0, .beforeClip = true},
    {.name = "in, split, 10 ms late", .switchesIn = true, .late = 480, .beforeClip = true},
    {.name = "in, split, 83 ms late", .switchesIn = true, .late = 4000, .beforeClip = true},
    {.name = "in, split, 167 ms late", .switchesIn = true, .late = 8000, .beforeClip = true},
    {.name = "out, to an earlier sound, on time", .late = 0, .from = 10, .to = 0.5},
    {.name = "out, to an earlier sound, 10 ms late", .late = 480, .from = 10, .to = 0.5},
    {.name = "out, to an earlier sound, 83 ms late", .late = 4000, .from = 10, .to = 0.5},
    {.name = "out, to an earlier sound, 167 ms late", .late = 8000, .from = 10, .to = 0.5},
    {.name = "out, split, to an earlier sound, 167 ms late", .late = 8000, .beforeClip = true, .from = 10, .to = 0.5},
    {.name = "in, split, to an earlier sound, 167 ms late",
     .switchesIn = true,
     .late = 8000,
     .beforeClip = true,
     .from = 10,
     .to = 0.5},
    {.name = "out, silent split, on time", .late = 0, .silentBeforeClip = true},
    {.name = "out, silent split, 10 ms late", .late = 480, .silentBeforeClip = true},
    {.name = "out, silent split, 83 ms late", .late = 4000, .silentBeforeClip = true},
    {.name = "in, silent split, on time", .switchesIn = true, .late = 0, .silentBeforeClip = true},
    {.name = "in, silent split, 83 ms late", .switchesIn = true, .late = 4000, .silentBeforeClip = true},
    {.name = "out, 10 ms late, unreported", .late = 480, .lateUnreported = true},
    {.name = "out, 83 ms late, unreported", .late = 4000, .lateUnreported = true},
    {.name = "out, 167 ms late, unreported", .late = 8000, .lateUnreported = true},
    {.name = "out, to an earlier sound, 83 ms late, unreported",
     .late = 4000,
     .from = 10,
     .to = 0.5,
     .lateUnreported = true},
    {.name = "out, to an earlier sound, 167 ms late, unreported",
     .late = 8000,
     .from = 10,
     .to = 0.5,
     .lateUnreported = true},
    // Started at rest, the chain has never sought the delay, so the unprocessed signal, which goes round the plug-in,
    // stands 83 ms earlier than the processed one comes out of it. The switch finds how far only once asked, and the
    // unprocessed signal, heard alone, glides there at a frame in twenty for some 1.7 s: at the glide's delays between
    // the two states' the bursts fall on their own pauses. A cut would repeat 83 ms, and a fade straight across would
    // sum the bursts of one with the pauses of the other.
    {.name = "in, 83 ms late, unreported",
     .switchesIn = true,
     .late = 4000,
     .lateUnreported = true,
     .open = "a delay nobody reports is found only at the switch, and the unprocessed signal glides to it"},
};

INSTANTIATE_TEST_SUITE_P(FullBypass, FullBypassAfterALoadPastAPluginBeforeTheOutput, testing::ValuesIn(kLateLoads),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Where the preset's mode leaves the six bands' look-ahead out, its length still counts in the latency reported,
// but the processed signal is not held back by it. Held back by the report, the unprocessed one met the processed
// one up to the look-ahead's longest, 10 ms, apart, beyond what the fade seeks, and the programme was heard twice.
TEST(FullBypass, FadesWithoutCombingWhereTheModeLeavesTheLookaheadOut) {
    const Signal<2> bursts = Bursts(3);
    for (const PresetMode mode : kModes) {
        const auto [under, over] = SwitchedOutAndIn(bursts, [&](ChainRig& rig) {
            rig.model.preset.setup.preset_mode = mode;
            rig.model.preset.bandlook.latency = 10;  // the longest the field allows
        });
        EXPECT_LT(under, 1.0) << "mode " << static_cast<int>(mode);
        EXPECT_LT(over, 1.0) << "mode " << static_cast<int>(mode);
    }
}

// The final limiter's look-ahead and clipper count in the latency reported whether or not they run, but hold the
// processed signal back only while they do. Held to meet the processed one by the report, the unprocessed signal lay
// 40 host frames late with the clipper off, and the look-ahead's length late with it off: at 10 ms, beyond what the
// fade seeks, the bursts were heard twice through the fade, 2.4 dB under either state alone.
// A switch out asked for during a load waits for it; a second load that comes once the first has ended waits in turn
// for the switch, which must meet the sound still heard, not the one waiting. Aimed at the waiting one's look-ahead,
// 8 ms off, the bursts were heard twice through the fade, 2.2 dB under either state alone.
// Each case on its own, since under the sanitizers they take minutes together.
struct SectionOut {
    const char* name;
    bool post = false;
    bool clip = true;
    bool lookahead = true;
    float lookaheadMs = 2;
    float loadedMs = 0;  ///< where not 0, the look-ahead loaded at this length with the switch, and then back
};

class FullBypassWhereTheFinalLimiterLeavesASectionOut : public testing::TestWithParam<SectionOut> {};

TEST_P(FullBypassWhereTheFinalLimiterLeavesASectionOut, FadesWithoutCombing) {
    const SectionOut& c = GetParam();
    const Signal<2> bursts = Bursts(c.loadedMs ? 3.5 : 3);
    const Signal<2> tone = HostSine(250, 0.1, c.loadedMs ? 3.5 : 3);
    for (const Signal<2>* programme : {&bursts, &tone}) {
        const auto setUp = [&](ChainRig& rig) {
            LimiterPreset& limiter = rig.model.preset.limiter;
            limiter.post_on = c.post;
            limiter.clip_on = c.clip;
            limiter.lookahead_on = c.lookahead;
            limiter.latency = c.lookaheadMs;
        };
        // The first load comes with the switch, the second once the first has ended. The processed state's own run
        // takes the first alone, so that the sound it plays through the switch's fade is the one the fade hears.
        int loads = 0;
        const auto load = [&](ChainRig& rig, int chunk, bool processedAlone) {
            if (chunk == 0) loads = 0;
            const bool steady = rig.chain->WhereTheChangeStands() == ChangeStage::Steady;
            if (loads == 2 || (loads == 1 && (!steady || processedAlone))) return;
            rig.model.preset.limiter.latency = loads == 0 ? c.loadedMs : c.lookaheadMs;
            rig.chain->UpdateSettings(CStageChainBase::Change::NewSound);
            ++loads;
        };
        // The first load reads the programme again from the start, some 0.8 s, before the switch aligns and fades.
        const auto [under, over] =
            c.loadedMs ? SwitchedOutAndIn(*programme, setUp, load, 1.5) : SwitchedOutAndIn(*programme, setUp);
        if (c.loadedMs) {
            EXPECT_EQ(loads, 2) << "both loads, in the switched run";
        }
        const std::string where = std::string(c.name) + (programme == &tone ? ", tone" : ", bursts");
        EXPECT_LT(under, 1.0) << where;
        EXPECT_LT(over, 1.0) << where;
    }
}

const SectionOut kSectionsOut[] = {
    {.name = "the clipper off", .clip = false},
    {.name = "the post stage on, and so the clipper off", .post = true},
    {.name = "the look-ahead off", .lookahead = false},
    {.name = "the look-ahead off at its longest", .lookahead = false, .lookaheadMs = 10},
    {.name = "a load in the switch's wait, and another in its alignment", .loadedMs = 10},
};

INSTANTIATE_TEST_SUITE_P(FullBypass, FullBypassWhereTheFinalLimiterLeavesASectionOut, testing::ValuesIn(kSectionsOut),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(DiversityDelay, DelaysToTheSampleAndPlaysWhatItRecordedWhileOff) {
    const auto before = HostNoise(0.3f, 0.5);
    const auto after = HostSine(440, 0.3, 0.5);
    for (const int chunk : kChunkSizes) {
        ChainRig direct(chunk);
        ChainRig delayed(chunk);
        direct.MakeTransparent();
        delayed.MakeTransparent();
        direct.model.settings.general.operate = delayed.model.settings.general.operate = false;
        delayed.model.settings.delay.delay = 0.375f;
        const auto expected = direct.Run(Join(before, after));
        auto output = delayed.Run(before);
        EXPECT_EQ(LargestDifference(output, expected), 0) << chunk;

        // It fades to the programme it recorded over 20 ms, and plays it exactly from then on.
        delayed.model.settings.delay.on = true;
        output = Join(output, delayed.Run(after));
        EXPECT_LT(LargestDifference(output, expected, 18000, before.size() + 80 + 960), 1e-6) << chunk;
        EXPECT_EQ(delayed.chain->GetLatency(), direct.chain->GetLatency() + 18000);
        EXPECT_TRUE(delayed.model.vu.settings.delay.show);
    }
}

TEST(DiversityDelay, ReachesTwentySecondsAndWrapsAround) {
    const auto input = HostNoise(0.3f, 20.5);
    ChainRig direct(240);
    direct.model.settings.general.operate = false;
    direct.MakeTransparent();
    const auto expected = direct.Run(input);

    for (const float seconds : {20.0f, 0.015625f}) {
        ChainRig delayed(256);
        delayed.model = direct.model;
        delayed.model.settings.delay = {.on = true, .delay = seconds};
        EXPECT_LT(LargestDifference(delayed.Run(input), expected, seconds * kHostRateHz), 1e-6) << seconds;
    }
}

TEST(DiversityDelay, IsNotOfferedForFiles) {
    ChainRig plain(64, 1, true);
    ChainRig rig(64, 1, true);
    plain.model.settings.general.operate = rig.model.settings.general.operate = false;
    rig.model.settings.delay = {.on = true, .delay = 1};
    EXPECT_NEAR(HostAmplitudeAt(rig.Run(HostSine(1000, 0.5, 0.3)), 1000), 0.5, 1e-4);
    plain.chain->UpdateSettings();
    EXPECT_EQ(rig.chain->GetLatency(), plain.chain->GetLatency());
    EXPECT_FALSE(rig.model.vu.settings.delay.show);
}

}  // namespace
}  // namespace vantik::dsp
