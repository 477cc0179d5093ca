#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/log.h"

namespace vantik {

/// One of the sample formats in which a host exchanges audio.
struct AudioFormat {
    const char* name;
    std::array<std::string_view, 3> aliases;
    uint32_t bytes;  // per sample
    void (*ConvertFrom)(const void* source, float* destination, size_t samples);
    void (*ConvertTo)(const float* source, void* destination, size_t samples);
};

/// The format of a `VANTIK_FORMAT_` code, or null.
const AudioFormat* FindAudioFormat(int code);

/// The same, and an unknown code is logged.
const AudioFormat* RequireAudioFormat(int code, Severity severity = Severity::Fatal);

/// The code of the format with exactly that name or alias, or 0.
int AudioFormatCode(std::string_view name);

}  // namespace vantik
