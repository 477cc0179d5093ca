// vantik-host: runs the library on a sound file, in a pipe or live. It knows only the public header.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>

#include "instance.h"
#include "sound_file.h"
#include "test_signal.h"
#include "web_server.h"

namespace {

constexpr size_t kFilePacketFrames = 4096;
constexpr std::chrono::milliseconds kLivePacket{10};

std::atomic<bool> interrupted = false;

/// Shows how far a file has got, when a person is watching.
class CProgress {
public:
    explicit CProgress(int64_t totalFrames) : totalFrames_(isatty(STDERR_FILENO) ? totalFrames : 0) {}
    ~CProgress() { std::cerr << (percent_ < 0 ? "" : "\n"); }

    void Advance(size_t frames) {
        frames_ += static_cast<int64_t>(frames);
        if (totalFrames_ == 0 || percent_ == 100 * frames_ / totalFrames_) return;
        percent_ = 100 * frames_ / totalFrames_;
        std::cerr << '\r' << percent_ << " %";
    }

private:
    int64_t totalFrames_;
    int64_t frames_ = 0;
    int64_t percent_ = -1;
};

/// The output is as long as the input and lines up with it: the delay is cut from its start, and silence pushes the
/// end out of the processor.
void ProcessFile(const Options& options) {
    CSoundReader input(options);
    CInstance instance(options);
    CSoundWriter output(options, input.Encoding());
    CProgress progress(input.Frames());

    std::vector<float> buffer(2 * kFilePacketFrames);
    size_t samplesToSkip = size_t{2} * vantik_GetEstimatedDelay(instance.Get());
    size_t samplesOwed = 0;
    const auto process = [&](std::span<const float> samples) {
        const auto ready = instance.Process(samples);
        const size_t skipped = std::min(samplesToSkip, ready.size());
        const size_t written = std::min(samplesOwed, ready.size() - skipped);
        output.Write(ready.subspan(skipped, written));
        samplesToSkip -= skipped;
        samplesOwed -= written;
    };

    for (auto samples = input.Read(buffer); !samples.empty() && !interrupted; samples = input.Read(buffer)) {
        samplesOwed += samples.size();
        process(samples);
        progress.Advance(samples.size() / 2);
    }
    if (interrupted) throw std::runtime_error("interrupted");  // in a pipe, Ctrl-C also ends the input early

    std::ranges::fill(buffer, 0.f);
    while (samplesOwed > 0) process(buffer);
    output.Finish();
}

void RunLive(const Options& options) {
    std::optional<CSoundReader> input;
    if (!options.input.empty()) input.emplace(options);
    CTestSignal testSignal;
    CInstance instance(options);
    std::optional<CWebServer> webServer;
    if (options.ServesWeb()) webServer.emplace(options, instance.Get());
    std::optional<CSoundWriter> output;
    if (!options.output.empty()) output.emplace(options, input->Encoding());

    using Frames = std::chrono::duration<int64_t, std::ratio<1, 48000>>;
    std::vector<float> buffer(2 * Frames(kLivePacket).count());
    const auto start = std::chrono::steady_clock::now();
    for (Frames played{}; !interrupted;) {
        const auto samples = input ? input->Read(buffer) : testSignal.Read(buffer);
        if (samples.empty() && !input->Rewind()) break;

        const auto ready = instance.Process(samples);
        if (output) output->Write(ready);
        played += Frames(samples.size() / 2);
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::microseconds>(played));
    }
    if (output) output->Finish();
}

}  // namespace

int main(int argc, char** argv) {
    for (const int number : {SIGINT, SIGTERM}) std::signal(number, [](int) { interrupted = true; });
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is then an error like any other, and the state is saved
    try {
        const Options options = ParseOptions(std::span(argv, argc).subspan(1));
        if (options.help) {
            std::cout << kUsage;
        } else if (options.live) {
            RunLive(options);
        } else {
            ProcessFile(options);
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "vantik-host: " << error.what() << '\n';
        return 1;
    }
}
