// Runs an instance for long, and prints what the process holds as it goes. Every column but the first two stays flat.
//
//   vantik-soak programme HOURS    as fast as it goes, with a client that polls and another preset every ten minutes
//   vantik-soak clients MINUTES    in real time, with a hundred WebSocket clients that poll, come and go

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <span>
#include <utility>

#include "api/test_instance.h"
#include "programme.h"
#include "support/holdings.h"
#include "support/web_clients.h"

namespace vantik::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// At 48 kHz a packet lasts 20 ms, which makes 3000 of them a minute.
constexpr int kPacketFrames = 960;
constexpr int kPacketsPerMinute = 60 * kRateHz / kPacketFrames;
constexpr int kMinutesPerPreset = 10;
constexpr int kClients = 100;
constexpr int kPollsPerVisit = 300;
constexpr auto kPollInterval = 100ms;
constexpr char kPoll[] = R"({"change":null})";

// The polling threads add to both and the playing thread to the faults, hence atomic. A single
// fault makes the exit status 1.
std::atomic<long> answers = 0;
std::atomic<long> faults = 0;

// The kernel gives statm in pages, the total before the resident ones, so both are read to reach
// the second.
void Report(int minutes, float peak) {
    long pages = 0, residentPages = 0;
    std::ifstream("/proc/self/statm") >> pages >> residentPages;
    std::printf(
        "%2d:%02d  answers %8ld  faults %ld  peak %.4f  heap %6zu KiB  resident %6ld KiB  descriptors %3ld  "
        "threads %3ld\n",
        minutes / 60, minutes % 60, answers.load(), faults.load(), peak, mallinfo2().uordblks / 1024,
        residentPages * getpagesize() / 1024, DescriptorCount(), ThreadCount());
    std::fflush(stdout);
}

// Whatever does not begin like the answer to a poll counts as a fault, an error or an empty text
// included.
void Count(std::string_view answer) {
    ++(answer.starts_with(R"({"change")") ? answers : faults);
}

/// Plays music, speech and a pause through an instance, round and round.
class CPlayer {
public:
    explicit CPlayer(vantik_Process* process) : process_(process) {
        const Programme music = LoadMusic();
        for (const Programme& part : {music, LoadSpeech(), Silence(3), Amplified(music, 9)}) {
            programme_.insert(programme_.end(), part.begin(), part.end());
        }
    }

    /// Returns the output's peak.
    float PlayMinute(bool realTime) {
        const auto start = Clock::now();
        float peak = 0;
        float out[kPacketFrames * kChannels];
        for (int packet = 0; packet < kPacketsPerMinute; ++packet, at_ += std::size(out)) {
            // A rest shorter than a packet is skipped, and the programme must hold at least one
            // packet. The position outlasts the call, so the next minute goes on where this one
            // ended.
            if (at_ + std::size(out) > programme_.size()) at_ = 0;
            vantik_AddAudio(process_, &programme_[at_], kPacketFrames, VANTIK_FORMAT_F32_LE);
            const uint32_t frames = vantik_GetAudio(process_, out, kPacketFrames, VANTIK_FORMAT_F32_LE);
            for (const float sample : std::span(out, frames * kChannels)) {
                // Negated so that NaN, for which every such comparison is false, is a fault too,
                // as is a sample of exactly 1.
                if (!(std::abs(sample) < 1)) ++faults;
                peak = std::max(peak, std::abs(sample));
            }
            // Each deadline counts from the start of the minute, so that late wake-ups do not add
            // up: packet 1500 waits for 30 s.
            if (realTime) std::this_thread::sleep_until(start + 60'000ms * packet / kPacketsPerMinute);
        }
        return peak;
    }

private:
    vantik_Process* process_;
    Programme programme_;
    size_t at_ = 0;
};

void RunProgramme(const CTestInstance& instance, int hours) {
    CPlayer player(instance);
    const CTestClient scheduler(instance);
    scheduler.Do(R"({"set":{"settings":{"r128":{"on":true}}}})");
    const Json presets = Parsed(scheduler.Get("presetlist"));
    // Declared after the player and the scheduler, so that it is stopped and joined before they
    // go. It polls by the wall clock, while the audio runs as fast as it can.
    const std::jthread poller([&](const std::stop_token& stop) {
        for (const CTestClient client(instance); !stop.stop_requested(); std::this_thread::sleep_for(10ms)) {
            Count(client.Ask(kPoll));
        }
    });

    float peak = 0;
    for (int minute = 1; minute <= 60 * hours; ++minute) {
        peak = std::max(peak, player.PlayMinute(false));
        if (minute % kMinutesPerPreset == 0) {
            // Minute 10 loads entry 1 and minute 20 entry 2; past the end of the list it goes on
            // at entry 0.
            const Json& next = presets[minute / kMinutesPerPreset % presets.Size()];
            scheduler.Do(PrintJson(JsonObject("load", StringOf(At(next, "name")))));
            if (vantik_SaveState(instance) != 0) ++faults;
        }
        if (minute % 60 == 0) Report(minute, std::exchange(peak, 0));
    }
}

void Visit(uint16_t port, int polls, const std::stop_token& stop) {
    CWebSocketClient socket(port);
    for (int poll = 0; poll < polls && !stop.stop_requested(); ++poll) {
        socket.Send(kPoll);
        auto frame = socket.Receive();
        // A ping can arrive ahead of the answer; it is returned with its own payload, as the
        // protocol demands, and not counted.
        for (; frame.opcode == CWebSocketClient::kPing; frame = socket.Receive()) {
            socket.Send(frame.payload, CWebSocketClient::kPong);
        }
        Count(frame.payload);
        std::this_thread::sleep_for(kPollInterval);
    }
}

void RunClients(const CTestInstance& instance, int minutes) {
    CPlayer player(instance);
    const uint16_t port = FreePort();
    const int64_t server = vantik_Webserver(port, 0, instance);
    Report(0, 0);

    std::vector<std::jthread> clients;
    for (int i = 0; i < kClients; ++i) {
        // Client i stays for 300 + 10 * i polls, at least 30 s for the first and 129 s for the
        // last, so that they do not all reconnect together.
        clients.emplace_back([=](const std::stop_token& stop) {
            while (!stop.stop_requested()) Visit(port, kPollsPerVisit + 10 * i, stop);
        });
    }
    for (int minute = 1; minute <= minutes; ++minute) Report(minute, player.PlayMinute(true));

    // All are asked to stop before the first is joined; clear() alone would stop and await them
    // one after the other.
    for (std::jthread& client : clients) client.request_stop();
    clients.clear();
    // A minute without clients, to hold against the line for minute 0: it shows whether what they
    // took was given back.
    Report(minutes + 1, player.PlayMinute(true));
    if (vantik_Webserver_Stop(server, 10'000) != 0) ++faults;
}

}  // namespace
}  // namespace vantik::bench

int main(int argc, char** argv) {
    using namespace vantik;
    const std::string_view mode = argc == 3 ? argv[1] : "";
    if (mode != "programme" && mode != "clients") {
        std::fputs("usage: vantik-soak programme HOURS | vantik-soak clients MINUTES\n", stderr);
        return 2;
    }
    // Made before the instance, so that the directory outlives it.
    const CTempDirectory storage;
    const CTestInstance instance(storage.Path());
    (mode == "programme" ? bench::RunProgramme : bench::RunClients)(instance, std::atoi(argv[2]));
    return bench::faults > 0;
}
