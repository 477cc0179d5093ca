/*
 * Measures the CPU time and the resident memory that instances take while they play a programme
 * and answer commands. Audio is timed on the clock of the thread that plays it, so that sleeping
 * or waiting for a core costs nothing; commands are timed on the update thread's clock instead.
 * Each measurement makes its own instances and plays the programme from its first chunk. A command
 * that fails throws, which ends the measurement rather than giving a figure that is too low.
 */
#include "host_costs.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <future>
#include <span>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "cpu_time.h"
#include "instance.h"
#include "storage/factory_presets.h"

namespace vantik::bench {
namespace {

using Clock = std::chrono::steady_clock;

// 48000 / 64 is 750 without a remainder, so whole seconds are whole numbers of chunks.
constexpr std::size_t kChunksPerSecond = kRateHz / kChunkFrames;
constexpr std::size_t kInstances = 8;

const std::string kPoll = R"({"change":null})";

std::string LoadCommand(std::size_t turn) {
    const auto presets = GetFactoryPresets();
    return PrintJson(JsonObject("factoryload", presets[turn % presets.size()].name));
}

// The drive goes 0, 1, 0, 1, so that each command changes the value that the one before it set.
std::string SetCommand(std::size_t turn) {
    return R"({"set":{"preset":{"limiter":{"drive":)" + std::to_string(turn % 2) + "}}}}";
}

/// Returns the CPU time.
double Play(CInstance& instance, const Programme& programme, std::size_t seconds) {
    return CpuSecondsOf([&] {
        // The index is not checked: the programme must hold at least the seconds asked for, 60 of
        // them in PlaySideBySide.
        for (std::size_t chunk = 0; chunk < seconds * kChunksPerSecond; ++chunk) instance.Process(programme, chunk);
    });
}

/// The mean CPU time of instances that play at the same time.
double PlaySideBySide(std::span<CInstance> instances, const Programme& programme) {
    constexpr std::size_t kSeconds = 60;
    std::vector<std::future<double>> times;
    for (CInstance& instance : instances) {
        // The launch policy forces a thread for each; deferred calls would play one after the
        // other inside get().
        times.push_back(std::async(std::launch::async, [&] { return Play(instance, programme, kSeconds); }));
    }
    double sum = 0;
    for (auto& time : times) sum += time.get();
    return sum / static_cast<double>(times.size());
}

/// The CPU time of each chunk. The thread sleeps between them, as it does on air, and so finds the caches colder.
std::vector<double> PlayInRealTime(CInstance& instance, const Programme& programme) {
    constexpr std::size_t kSeconds = 20;
    std::vector<double> times(kSeconds * kChunksPerSecond);
    const auto start = Clock::now();
    for (std::size_t chunk = 0; chunk < times.size(); ++chunk) {
        // Deadlines count from the start, so chunk 750 is due at 1 s however late earlier ones
        // woke. The sleep stays outside the timed part.
        std::this_thread::sleep_until(start + chunk * std::chrono::duration<double>(kChunkSeconds));
        times[chunk] = CpuSecondsOf([&] { instance.Process(programme, chunk); });
    }
    return times;
}

double ResidentBytes() {
    double totalPages = 0;
    double residentPages = 0;
    std::ifstream("/proc/self/statm") >> totalPages >> residentPages;
    return residentPages * static_cast<double>(sysconf(_SC_PAGESIZE));
}

}  // namespace

double BytesPerFurtherInstance(const Programme& programme) {
    // Past the 12 s of programme that a new AGC may read again, so that each instance holds every page it ever will.
    constexpr std::size_t kSeconds = 13;
    const auto use = [&](CInstance& instance) {
        Play(instance, programme, kSeconds);
        instance.Run(kPoll);
    };
    CInstance first;
    // The first instance takes what the process sets up once for all, which must not count towards
    // a further one.
    use(first);

    const double before = ResidentBytes();
    std::array<CInstance, kInstances> further;
    std::ranges::for_each(further, use);
    // Read while all eight are still alive, then shared out among them.
    return (ResidentBytes() - before) / kInstances;
}

double EightInstancesOverOne(const Programme& programme) {
    std::array<CInstance, kInstances> instances;
    // All eight exist already while one plays alone, so both figures come from the same memory
    // layout. A result of 1 means that they do not slow each other.
    const double alone = LeastOfRounds([&] { return PlaySideBySide(std::span(instances).first(1), programme); });
    return LeastOfRounds([&] { return PlaySideBySide(instances, programme); }) / alone;
}

ChunkTimes MeasureChunks(const Programme& programme) {
    constexpr std::chrono::milliseconds kPollInterval{40};
    constexpr std::size_t kPollsPerLoad = 5;
    CInstance instance;
    // Declared after the instance: should a command throw, the future's destructor waits for the
    // playing thread before the instance goes.
    auto playing = std::async(std::launch::async, [&] { return PlayInRealTime(instance, programme); });
    for (std::size_t poll = 0; playing.wait_for(kPollInterval) != std::future_status::ready; ++poll) {
        instance.Run(kPoll);
        // Polls 0, 5, 10 and so on also load a preset, about one every 200 ms.
        if (poll % kPollsPerLoad == 0) instance.Run(LoadCommand(poll / kPollsPerLoad));
    }

    std::vector<double> times = playing.get();
    std::ranges::sort(times);
    // Of the 15000 sorted times these are entries 7500 and 14985, so 14 entries lie beyond the
    // rare one.
    return {.median = times[times.size() / 2], .rare = times[times.size() * 999 / 1000]};
}

double WorstChunkInTransition(const Programme& programme, Transition transition) {
    constexpr std::size_t kTransitions = 40;
    constexpr std::size_t kChunksBetween = kChunksPerSecond / 2;
    // A switch that its stage fades is over within 50 ms; one that the stages cannot follow, the AGC's, comes in like
    // a new preset, which settles, is aligned and fades in within 180 ms: every chunk of the half second counts.
    const std::size_t chunksChanging = kChunksBetween;
    const auto switchAll = [](bool on) {
        const std::string value = on ? "true" : "false";
        return Concat(R"({"set":{"preset":{"setup":{"agc_usewide":)", value, R"(},"agc":{"on":)", value,
                      R"(},"tonefx":{"on":)", value, R"(},"bandprocess":{"on":)", value, R"(},"bandlim":{"on":)", value,
                      R"(},"bassclip":{"on":)", value, "}}}}");
    };
    CInstance instance;
    double worst = 0;
    const auto start = Clock::now();
    for (std::size_t chunk = 0; chunk < kTransitions * kChunksBetween; ++chunk) {
        if (chunk % kChunksBetween == 0) {
            const std::size_t turn = chunk / kChunksBetween;
            // Sent by the playing thread between two chunks, so its own time is not in the
            // chunk's. Turn 0 switches everything off and turn 1 on again.
            instance.Run(transition == Transition::StageSwitch ? switchAll(turn % 2 == 1) : LoadCommand(turn));
        }
        std::this_thread::sleep_until(start + chunk * std::chrono::duration<double>(kChunkSeconds));
        const double time = CpuSecondsOf([&] { instance.Process(programme, chunk); });
        if (chunk % kChunksBetween < chunksChanging) worst = std::max(worst, time);
    }
    return worst;
}

CommandCosts MeasureCommands() {
    constexpr std::size_t kTurns = 1000;
    CInstance instance;
    instance.Run(kPoll);  // the first is answered in full

    const auto costOf = [&](auto commandFor) {
        const auto runAll = [&] {
            for (std::size_t turn = 0; turn < kTurns; ++turn) instance.Run(commandFor(turn));
        };
        // Building the command text runs on the calling thread and so stays out of the figure.
        return LeastOfRounds([&] { return CpuSecondsOf(runAll, instance.UpdateThreadClock()); }) / kTurns;
    };
    // Members are initialised in this order, so the idle polls run before any set or load has
    // changed something to report.
    return {.idleChange = costOf([](std::size_t) { return kPoll; }),
            .set = costOf(SetCommand),
            .presetLoad = costOf(LoadCommand)};
}

}  // namespace vantik::bench
