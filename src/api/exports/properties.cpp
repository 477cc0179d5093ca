#include "base/product.h"
#include "vantik/vantik.h"

using namespace vantik;

const char* const vantik_VERSION_IDENTIFIER = "TarvexProc $VER: " VANTIK_VERSION " (RELEASE) ";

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
