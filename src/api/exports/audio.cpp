#include "api/exports/entry.h"
#include "api/process_handle.h"

using namespace vantik;

namespace {

/// The packet's format, or null when the packet cannot be used; the reason is logged.
const AudioFormat* CheckPacket(const char* function, const void* packet, int format) {
    if (packet) return RequireAudioFormat(format);
    VANTIK_LOG(Error) << function << " without valid payload buffer";
    return nullptr;
}

}  // namespace

void vantik_ProcessAudio(vantik_Process* process, const float* in, float* out) {
    Enter(__func__, process, [&] {
        if (!in) in = process->InputBuffer();
        if (!out) out = process->OutputBuffer();
        if (AreAligned(in, out)) {
            process->Controller().ProcessAudio(in, out);
        } else {
            VANTIK_LOG(Error) << "vantik_ProcessAudio with unaligned pointers";
        }
    });
}

void vantik_ProcessAudio_Planar(vantik_Process* process, const float* const* in, float* const* out) {
    Enter(__func__, process, [&] {
        if (in && out && in[0] && in[1] && out[0] && out[1]) {
            process->Controller().ProcessAudioPlanar(in, out);
        } else {
            VANTIK_LOG(Error) << "vantik_ProcessAudio_Planar with null pointer";
        }
    });
}

float* vantik_GetBufferIn(vantik_Process* process) {
    return IsValid(__func__, process) ? process->InputBuffer() : nullptr;
}

float* vantik_GetBufferOut(vantik_Process* process) {
    return IsValid(__func__, process) ? process->OutputBuffer() : nullptr;
}

uint32_t vantik_GetMaxPacketFrame(vantik_Process* process) {
    return Enter(__func__, process, 0u, [] { return CAudioPacketQueue::kOutputCapacity; });
}

uint32_t vantik_AddAudio(vantik_Process* process, const void* packet, uint32_t frames, int format) {
    return Enter(__func__, process, frames, [&] {
        const AudioFormat* usable = CheckPacket("vantik_AddAudio", packet, format);
        return usable ? process->Queue().AddAudio(packet, frames, *usable) : frames;
    });
}

uint32_t vantik_AddPadAudio(vantik_Process* process) {
    return Enter(__func__, process, 0u, [&] { return process->Queue().AddPadAudio(); });
}

uint32_t vantik_GetOutputCount(vantik_Process* process) {
    return Enter(__func__, process, 0u, [&] { return process->Queue().GetOutputCount(); });
}

uint32_t vantik_GetAudio(vantik_Process* process, void* packet, uint32_t maxFrames, int format) {
    return Enter(__func__, process, 0u, [&] {
        const AudioFormat* usable = CheckPacket("vantik_GetAudio", packet, format);
        return usable ? process->Queue().GetAudio(packet, maxFrames, *usable) : 0;
    });
}
