#pragma once

#include <cstdint>
#include <span>
#include <string>

struct Options {
    bool help = false;
    bool live = false;
    bool verbose = false;
    std::string input;
    std::string output;
    std::string preset;
    std::string storage;
    std::string pcmFormat = "S16_LE";
    uint32_t chunkFrames = 0;
    uint32_t jsonPort = 0;
    uint32_t httpPort = 0;
    uint32_t httpsPort = 0;

    bool ServesWeb() const { return httpPort != 0 || httpsPort != 0; }
};

extern const char* const kUsage;

/// Throws `std::runtime_error`, as everything in this program does, with one line for the user.
Options ParseOptions(std::span<char*> arguments);
