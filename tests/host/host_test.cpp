/*
 * Runs the host program through the shell, as a user would, and judges it by its exit status,
 * messages and output files. The fixture writes a noise file into a temporary directory, and the
 * tests process it offline, through pipes and live. Loudness and lag are measured on the samples
 * read back, since processing changes them and an exact comparison with the input is not possible.
 */
#include <ebur128.h>
#include <gmock/gmock.h>
#include <sndfile.hh>

#include <algorithm>
#include <cmath>
#include <random>
#include <system_error>

#include "support/tcp_client.h"
#include "support/temp_directory.h"

namespace vantik {
namespace {

using Samples = std::vector<float>;
using testing::HasSubstr;

// 144017 frames, a little over three seconds at 48 kHz. The count is odd, so chunks of an even
// size cannot fill it exactly.
constexpr size_t kFrames = 3 * 48000 + 17;

class Host : public testing::Test {
protected:
    // Each test gets its own fixture, and so its own directory and in.wav.
    Host() { Write("in.wav", 48000); }

    /// Quiet noise without its top octaves, which starts after a pause.
    void Write(const char* name, int sampleRate) {
        std::mt19937 random(1);
        std::normal_distribution<float> noise(0, 0.01f);
        input_.assign(2 * kFrames, 0);
        // Samples are interleaved, so `i - 2` is the previous one of the same channel and the sum
        // is a simple low-pass. Starting at 9600 leaves 4800 silent frames, 0.1 seconds at 48 kHz.
        // The fixed seed gives the same noise each time.
        for (size_t i = 9600; i < input_.size(); ++i) input_[i] = 0.9f * input_[i - 2] + noise(random);
        // The handle is a temporary, so the file is closed and complete when this statement ends.
        SndfileHandle(work_.Path() / name, SFM_WRITE, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, sampleRate)
            .writef(input_.data(), kFrames);
    }

    Samples Read(const char* name) const {
        SndfileHandle file(work_.Path() / name);
        Samples samples(2 * file.frames());
        file.readf(samples.data(), file.frames());
        return samples;
    }

    /// Runs a shell command in which $host is the program; true when it succeeds. Its messages go to "log".
    bool Run(const std::string& command) const {
        // The parentheses send the messages of the whole command to "log", and its status is that
        // of its last part.
        const std::string line = "cd '" + work_.Path().string() + "'; host='" VANTIK_HOST "'; (" + command + ") 2>log";
        return std::system(line.c_str()) == 0;
    }

    CTempDirectory work_;
    Samples input_;
};

// Integrated loudness as EBU R128 defines it, for stereo at 48 kHz.
double Loudness(const Samples& samples) {
    ebur128_state* meter = ebur128_init(2, 48000, EBUR128_MODE_I);
    ebur128_add_frames_float(meter, samples.data(), samples.size() / 2);
    double lufs = 0;
    ebur128_loudness_global(meter, &lufs);
    ebur128_destroy(&meter);
    return lufs;
}

/// The shift, in frames, at which `b` is most like `a`.
int Lag(const Samples& a, const Samples& b) {
    constexpr int kReach = 1500;
    std::vector<double> likeness(2 * kReach);
    for (int lag = -kReach; lag < kReach; ++lag) {
        // One frame is two samples, hence `2 * lag`. The indices of `b` stay between 97000 and
        // 112998, so both texts of samples must be longer than that.
        for (int i = 100000; i < 110000; ++i) likeness[lag + kReach] += a[i] * b[i + 2 * lag];
    }
    // Turns the index back into a shift: a peak at 1510 means 10 frames. The absolute value lets
    // an inverted signal match too.
    return static_cast<int>(std::ranges::max_element(likeness, {}, [](double x) { return std::abs(x); }) -
                            likeness.begin()) -
           kReach;
}

TEST_F(Host, ProcessesAFileKeepingItsLengthAndTiming) {
    ASSERT_TRUE(Run("$host in.wav out.wav --preset 'Vexmor - Natural'")) << work_.Read("log");
    EXPECT_EQ(work_.Read("log"), "");
    const Samples output = Read("out.wav");
    ASSERT_EQ(output.size(), input_.size());
    EXPECT_GT(Loudness(output), Loudness(input_) + 6);
    EXPECT_LT(std::ranges::max(output), 1);
    EXPECT_NEAR(Lag(input_, output), 0, 48) << "the crossovers turn the phase, but by less than a millisecond";
}

TEST_F(Host, SitsInAPipe) {
    const std::string raw(reinterpret_cast<const char*>(input_.data()), input_.size() * sizeof(float));
    work_.Write("in.raw", raw);
    ASSERT_TRUE(Run("$host in.wav out.wav && cat in.raw | $host - - --pcm F32_LE | cat >out.raw"));
    const Samples output = Read("out.wav");
    // Compares bytes, so the pipe has to give exactly the samples that the file run gave.
    EXPECT_TRUE(work_.Read("out.raw") == std::string_view(reinterpret_cast<const char*>(output.data()), raw.size()));
}

TEST_F(Host, AMistakeGivesOneLineAndNoOutput) {
    Write("cd.wav", 44100);
    const std::pair<std::string, std::string> cases[] = {
        {"missing.wav out.wav", "missing.wav"},
        {"cd.wav out.wav", "44100 Hz"},
        {"in.wav out.wav --preset Nope", "unknown preset \"Nope\""},
        {"in.wav out.wav --chunk", "--chunk needs a value"},
        {"in.wav in.wav", "overwrite"},
        {"in.wav out.wav --http-port 8080", "needs --live"},
    };
    // Each `Run` starts the log anew, so the line count belongs to this case alone.
    for (const auto& [arguments, message] : cases) {
        EXPECT_FALSE(Run("$host " + arguments));
        EXPECT_THAT(work_.Read("log"), HasSubstr(message));
        EXPECT_EQ(std::ranges::count(work_.Read("log"), '\n'), 1);
        EXPECT_FALSE(work_.Has("out.wav"));
    }
}

TEST_F(Host, RunsLiveUntilInterruptedAndThenSaves) {
    // Waits up to 30 seconds for more than 40 KiB of output before interrupting. `wait` passes on
    // the host's own status, so the host must also end successfully after the signal.
    EXPECT_TRUE(
        Run("mkdir store; $host --live in.wav out.wav --storage store & "
            "for i in $(seq 300); do [ -n \"$(find . -name out.wav -size +40k)\" ] && break; sleep 0.1; done; "
            "kill -INT $!; wait $!"))
        << work_.Read("log");
    EXPECT_TRUE(work_.Has("store/state.json"));
    // 40 KiB are 10240 samples at four bytes each, so 9000 leaves room for the header.
    EXPECT_GT(Read("out.wav").size(), 9000u);
}

TEST_F(Host, ServesTheControlSurfaceAtTheAddressItPrintsOrFails) {
    // A host that ends at its start ends the wait too; a port that another program took first is tried again.
    const auto serves = [&](uint16_t port) {
        // Fetches the page from the printed address while the host runs. The result is the host's
        // exit status, so the page itself is checked afterwards.
        return Run("$host --live --http-port " + std::to_string(port) +
                   " 2>said & "
                   "for i in $(seq 300); do grep -q 'Control surface' said && break; kill -0 $! || break; sleep 0.1; "
                   "done; curl -s --noproxy '*' $(sed -n 's/^Control surface: //p' said) >page; kill -INT $!; wait $!");
    };
    // Reads what the latest `serves` left in "said", so it only makes sense after that.
    const auto taken = [&](uint16_t port) {
        const std::string inUse = std::make_error_code(std::errc::address_in_use).message();
        return work_.Read("said").find("listening to " + std::to_string(port) + " failed: " + inUse) !=
               std::string::npos;
    };
    EXPECT_TRUE(ListenOnFreePort(serves, taken)) << work_.Read("said");
    EXPECT_THAT(work_.Read("page"), HasSubstr("Vantik.SK"));

    const CPortHolder held;
    // `timeout` also fails if it has to stop a host that keeps running, so the message below is
    // what shows the right reason.
    EXPECT_FALSE(Run("timeout 30 $host --live --http-port " + std::to_string(held.Port())));
    EXPECT_THAT(work_.Read("log"), HasSubstr("vantik-host: cannot start the web server"));
}

#if defined(__x86_64__) && !SANITIZED
TEST_F(Host, RunsOnAProcessorWithoutAvx) {
    ASSERT_TRUE(Run("$host in.wav here.wav && qemu-x86_64 -cpu Nehalem $host in.wav old.wav --verbose"));
    EXPECT_THAT(work_.Read("log"), HasSubstr("Active optimizations :default"));
    // Compares loudness, not samples, because other instructions may round differently.
    EXPECT_NEAR(Loudness(Read("old.wav")), Loudness(Read("here.wav")), 0.01);
}
#endif

}  // namespace
}  // namespace vantik
