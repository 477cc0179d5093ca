#include <cstddef>

#include "base/product.h"
#include "vantik/vantik.h"

using namespace vantik;

const char* const vantik_VERSION_IDENTIFIER = "TarvexProc $VER: " VANTIK_VERSION " (RELEASE) ";

const vantik_ProcessInfo* TARVEX_GetProcessInfo() {
    static_assert(sizeof(vantik_ProcessInfo) == 40 && offsetof(vantik_ProcessInfo, product_name) == 8);
    static constexpr vantik_ProcessInfo kInfo{sizeof kInfo, 0, kProductName, "vantik_", "vantik", VANTIK_VERSION};
    return &kInfo;
}

const char* vantik_GetVersion() {
    return VANTIK_VERSION;
}

uint32_t vantik_GetSampleRate() {
    return kHostSampleRate;
}

uint32_t vantik_GetChannelCount() {
    return kHostChannels;
}

uint32_t vantik_GetAudioInputCount() {
    return 1;
}

uint32_t vantik_GetAudioOutputCount() {
    return 1;
}

uint32_t vantik_GetChunkSizeInFrames() {
    return kDefaultChunkFrames;
}

const uint32_t* vantik_GetPossibleChunkSizeInFrames() {
    return kPossibleChunkFrames.data();
}
