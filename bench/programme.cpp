/*
 * Supplies the audio to measure with: music and speech decoded by SoX from installed packages, and
 * generated silence and tones. Both loaders read raw samples through a pipe and bring the whole to
 * one loudness with a single gain. The other functions take a programme by value and return it
 * changed, so the caller's copy stays as it was. Everything relies on the interleaved layout, with
 * the left channel at even indices and the right at odd ones.
 */
#include "programme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string>

#include "base/text.h"
#include "loudness_meter.h"

namespace vantik::bench {
namespace {

// File and folder names are appended directly, so both paths must end in a slash.
constexpr std::string_view kSongs = "/usr/share/games/fretsonfire/data/songs/sectoid/";
constexpr std::string_view kReadings = "/usr/share/pocketsphinx/test/data/librivox/";

struct Excerpt {
    std::string_view song;
    int startSeconds;
};

// The four excerpts follow one another, with joins at 10, 20 and 30 s. The change time of 12 s in
// programme_changes.cpp counts on the second song starting at 10 s.
constexpr int kExcerptSeconds = 10;
constexpr Excerpt kExcerpts[] = {
    {"Metal madness", 60}, {"Escape from chaosland", 40}, {"Feelings", 20}, {"War of freedom", 44}};

/// Has SoX read the inputs and apply the effects, both given as on its command line.
Programme Decode(const std::string& inputs, const std::string& effects = {}) {
    // Asks for headerless 32-bit floats, which is what the loop below reads straight into its
    // buffer. The shell runs the command, so it also expands a pattern such as `*.wav`.
    const std::string command = Concat("sox -V1 ", inputs, " -t f32 -r ", std::to_string(kRateHz), " -c ",
                                       std::to_string(kChannels), " - ", effects);
    FILE* const pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start sox");

    Programme programme;
    std::array<float, 4096> buffer;
    while (const std::size_t count = std::fread(buffer.data(), sizeof(float), buffer.size(), pipe)) {
        programme.insert(programme.end(), buffer.begin(), buffer.begin() + count);
    }
    // `pclose` stands first so that the pipe is closed in either case. A missing sox shows up here
    // and not at `popen`, which only has to start the shell.
    if (pclose(pipe) != 0 || programme.empty()) {
        throw std::runtime_error("cannot read the programme; run: scripts/setup scripts/bench-packages.txt");
    }
    return programme;
}

/// Each song comes as two stems.
Programme DecodeExcerpt(const Excerpt& excerpt) {
    // The quotes keep a song name with spaces together as one argument.
    const auto stem = [&](std::string_view name) { return Concat(" '", kSongs, excerpt.song, "/", name, ".ogg'"); };
    // `trim` takes a start and a length: "trim 60 10" keeps seconds 60 to 70.
    return Decode(Concat("--combine mix", stem("song"), stem("guitar")),
                  Concat("trim ", std::to_string(excerpt.startSeconds), " ", std::to_string(kExcerptSeconds)));
}

Programme Normalised(const Programme& programme) {
    // The gain is the distance to the target: a programme at -23 LUFS gets +5 dB.
    return Amplified(programme, kProgrammeLufs - IntegratedLufs(programme));
}

}  // namespace

Programme LoadMusic() {
    Programme music;
    for (const Excerpt& excerpt : kExcerpts) {
        const Programme part = DecodeExcerpt(excerpt);
        music.insert(music.end(), part.begin(), part.end());
    }
    // Normalising after the join gives all songs the same gain, which keeps their levels relative
    // to each other.
    return Normalised(music);
}

Programme LoadSpeech() {
    // The readings are one microphone. The reader is placed left of centre, and the room's reflections reach the
    // two sides unequally: each channel is the mono reading plus or minus a difference of a share of the voice and
    // a few of its echoes, so that L+R is the reading as it was and L-R carries the room.
    Programme speech = Normalised(Decode(Concat(kReadings, "*.wav")));
    struct Reflection {
        double ms, gain;
    };
    constexpr double kOffCentre = 0.25;  // 4.4 dB louder on the left
    constexpr Reflection kReflections[] = {{7.3, 0.3}, {13.1, -0.25}, {23.7, 0.2}, {37.9, -0.15}, {61.3, 0.1}};
    const std::size_t frames = speech.size() / kChannels;
    // Reads the left channel only, as both carry the same mono reading at this point.
    const auto at = [&](std::size_t frame) { return static_cast<double>(speech[kChannels * frame]); };
    // A buffer of its own, because the echoes look back at the dry voice; writing in place would
    // make echoes of echoes.
    Programme stereo(speech.size());
    for (std::size_t frame = 0; frame < frames; ++frame) {
        double difference = kOffCentre * at(frame);
        for (const Reflection& reflection : kReflections) {
            // Truncated to whole frames: 7.3 ms is 350.4 frames and becomes 350.
            const auto late = static_cast<std::size_t>(reflection.ms * kRateHz / 1000);
            // Skips echoes from before the start, where the unsigned subtraction would wrap
            // around.
            if (frame >= late) difference += reflection.gain * at(frame - late);
        }
        // The difference cancels in the mean: 0.4 with a difference of 0.1 gives 0.5 and 0.3.
        stereo[kChannels * frame] = static_cast<float>(at(frame) + difference);
        stereo[kChannels * frame + 1] = static_cast<float>(at(frame) - difference);
    }
    return stereo;
}

Programme Silence(int seconds) {
    // The vector's size constructor fills with zeros: 3 s make 288000 samples.
    return Programme(seconds * kRateHz * kChannels);
}

Programme Amplified(Programme programme, double gainDb) {
    // Divided by 20 because the gain applies to amplitude: -12 dB is a factor of about 0.25.
    // Nothing is limited, so a boost can take samples beyond 1.
    const auto gain = static_cast<float>(std::pow(10, gainDb / 20));
    for (float& sample : programme) sample *= gain;
    return programme;
}

Programme Mono(Programme programme) {
    for (std::size_t i = 0; i + 1 < programme.size(); i += kChannels) {
        programme[i] = programme[i + 1] = (programme[i] + programme[i + 1]) / 2;
    }
    return programme;
}

Programme RightInverted(Programme programme) {
    for (std::size_t i = 1; i < programme.size(); i += kChannels) programme[i] = -programme[i];
    return programme;
}

Programme LeftOnly(Programme programme) {
    for (std::size_t i = 1; i < programme.size(); i += kChannels) programme[i] = 0;
    return programme;
}

Programme Tone(double hz, double amplitude, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRateHz);
    Programme programme(frames * kChannels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        // Worked out from the frame number each time, so rounding errors do not add up over a long
        // tone.
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(frame) / kRateHz;
        programme[kChannels * frame] = programme[kChannels * frame + 1] =
            static_cast<float>(amplitude * std::sin(phase));
    }
    return programme;
}

Programme Trimmed(Programme programme, double seconds) {
    // Truncates to frames before multiplying by the channels, so the cut never splits a frame. The
    // minimum keeps `resize` from padding a shorter programme with zeros.
    programme.resize(std::min(programme.size(), static_cast<std::size_t>(seconds * kRateHz) * kChannels));
    return programme;
}

}  // namespace vantik::bench
