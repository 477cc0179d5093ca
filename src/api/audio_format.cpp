#include "api/audio_format.h"

#include <algorithm>

#include "api/sample_codec.h"

namespace vantik {
namespace {

template <class Codec>
constexpr AudioFormat Format(const char* name, std::array<std::string_view, 3> aliases = {}) {
    const auto from = [](const void* source, float* destination, size_t samples) {
        const auto* bytes = static_cast<const uint8_t*>(source);
        for (size_t i = 0; i < samples; ++i) destination[i] = Codec::Decode(bytes + i * Codec::kBytes);
    };
    const auto to = [](const float* source, void* destination, size_t samples) {
        auto* bytes = static_cast<uint8_t*>(destination);
        for (size_t i = 0; i < samples; ++i) Codec::Encode(source[i], bytes + i * Codec::kBytes);
    };
    return {name, aliases, Codec::kBytes, from, to};
}

using enum std::endian;

/// In the order of the codes, which start at 1.
constexpr std::array AudioFormatTable{
    Format<IntegerCodec<2, little>>("S16_LE", {"S16"}),
    Format<IntegerCodec<2, big>>("S16_BE"),
    Format<IntegerCodec<3, little>>("S24_LE", {"S24"}),
    Format<IntegerCodec<3, big>>("S24_BE"),
    Format<IntegerCodec<4, little>>("S32_LE", {"S32"}),
    Format<IntegerCodec<4, big>>("S32_BE"),
    Format<FloatCodec<little>>("F32_LE", {"F32", "FLOAT_LE", "FLOAT"}),
    Format<FloatCodec<big>>("F32_BE", {"FLOAT_BE"}),
};

}  // namespace

const AudioFormat* FindAudioFormat(int code) {
    return code >= 1 && code <= std::ssize(AudioFormatTable) ? &AudioFormatTable[code - 1] : nullptr;
}

const AudioFormat* RequireAudioFormat(int code, Severity severity) {
    const AudioFormat* format = FindAudioFormat(code);
    if (!format) VANTIK_LOG_AT(severity) << "  unhandled format of audio";
    return format;
}

int AudioFormatCode(std::string_view name) {
    if (name.empty()) return 0;
    const auto found = std::ranges::find_if(AudioFormatTable, [&](const AudioFormat& format) {
        return name == format.name || std::ranges::count(format.aliases, name) > 0;
    });
    return found == AudioFormatTable.end() ? 0 : static_cast<int>(found - AudioFormatTable.begin()) + 1;
}

}  // namespace vantik
