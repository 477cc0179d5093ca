#include "programme.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/text.h"
#include "loudness_meter.h"

namespace vantik::bench {
namespace {

constexpr std::string_view kSongs = "/usr/share/games/fretsonfire/data/songs/sectoid/";
constexpr std::string_view kReadings = "/usr/share/pocketsphinx/test/data/librivox/";

struct Excerpt {
    std::string_view song;
    int startSeconds;
};

constexpr int kExcerptSeconds = 10;
constexpr Excerpt kExcerpts[] = {
    {"Metal madness", 60}, {"Escape from chaosland", 40}, {"Feelings", 20}, {"War of freedom", 44}};

/// Has SoX read the inputs and apply the effects, both given as on its command line.
Programme Decode(const std::string& inputs, const std::string& effects = {}) {
    const std::string command = Concat("sox -V1 ", inputs, " -t f32 -r ", std::to_string(kRateHz), " -c ",
                                       std::to_string(kChannels), " - ", effects);
    FILE* const pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start sox");

    Programme programme;
    std::array<float, 4096> buffer;
    while (const std::size_t count = std::fread(buffer.data(), sizeof(float), buffer.size(), pipe)) {
        programme.insert(programme.end(), buffer.begin(), buffer.begin() + count);
    }
    if (pclose(pipe) != 0 || programme.empty()) {
        throw std::runtime_error("cannot read the programme; run: scripts/setup scripts/bench-packages.txt");
    }
    return programme;
}

/// Each song comes as two stems.
Programme DecodeExcerpt(const Excerpt& excerpt) {
    const auto stem = [&](std::string_view name) { return Concat(" '", kSongs, excerpt.song, "/", name, ".ogg'"); };
    return Decode(Concat("--combine mix", stem("song"), stem("guitar")),
                  Concat("trim ", std::to_string(excerpt.startSeconds), " ", std::to_string(kExcerptSeconds)));
}

Programme Normalised(const Programme& programme) {
    return Amplified(programme, kProgrammeLufs - IntegratedLufs(programme));
}

}  // namespace

Programme LoadMusic() {
    Programme music;
    for (const Excerpt& excerpt : kExcerpts) {
        const Programme part = DecodeExcerpt(excerpt);
        music.insert(music.end(), part.begin(), part.end());
    }
    return Normalised(music);
}

Programme LoadSpeech() {
    return Normalised(Decode(Concat(kReadings, "*.wav")));
}

Programme Silence(int seconds) {
    return Programme(seconds * kRateHz * kChannels);
}

Programme Amplified(Programme programme, double gainDb) {
    const auto gain = static_cast<float>(std::pow(10, gainDb / 20));
    for (float& sample : programme) sample *= gain;
    return programme;
}

}  // namespace vantik::bench
