#include "api/audio_format.h"
#include "api/channel_layout.h"
#include "api/exports/entry.h"
#include "vantik/vantik.h"

using namespace vantik;

namespace {

/// Runs the conversion when the host's pointers allow it.
template <class Conversion>
void Convert(const char* function, bool present, bool aligned, const char* which, Conversion conversion) noexcept {
    Guarded(function, [&] {
        if (!present) {
            VANTIK_LOG(Error) << function << " with null pointer";
        } else if (!aligned) {
            VANTIK_LOG(Error) << function << " with unaligned " << which;
        } else {
            conversion();
        }
    });
}

}  // namespace

const char* vantik_GetFormatName(int format) {
    const AudioFormat* found = FindAudioFormat(format);
    return found ? found->name : nullptr;
}

int vantik_GetFormatFromName(const char* name) {
    return name ? AudioFormatCode(name) : 0;
}

uint32_t vantik_GetBytesFromFormat(int format) {
    return Guarded(__func__, 0u, [&] {
        const AudioFormat* found = RequireAudioFormat(format, Severity::Error);
        return found ? found->bytes : 0;
    });
}

void vantik_AudioConvertFrom(const void* source, float* destination, uint32_t samples, int format) {
    Convert(__func__, source && destination, AreAligned(destination), "output pointer", [&] {
        if (const AudioFormat* found = RequireAudioFormat(format)) found->ConvertFrom(source, destination, samples);
    });
}

void vantik_AudioConvertTo(const float* source, void* destination, uint32_t samples, int format) {
    Convert(__func__, source && destination, AreAligned(source), "input pointer", [&] {
        if (const AudioFormat* found = RequireAudioFormat(format)) found->ConvertTo(source, destination, samples);
    });
}

void vantik_StereoToMono(const float* stereo, float* mono, int frames) {
    Convert(__func__, stereo && mono, AreAligned(stereo, mono), "pointers",
            [&] { StereoToMono(stereo, mono, frames); });
}

void vantik_MonoToStereo(const float* mono, float* stereo, int frames) {
    Convert(__func__, mono && stereo, AreAligned(mono, stereo), "pointers",
            [&] { MonoToStereo(mono, stereo, frames); });
}

void vantik_StereoToMono_Planar(const float* left, const float* right, float* mono, int frames) {
    Convert(__func__, left && right && mono, AreAligned(left, right, mono), "pointers",
            [&] { StereoToMono_Planar(left, right, mono, frames); });
}

void vantik_MonoToStereo_Planar(const float* mono, float* left, float* right, int frames) {
    Convert(__func__, mono && left && right, AreAligned(mono, left, right), "pointers",
            [&] { MonoToStereo_Planar(mono, left, right, frames); });
}

void vantik_AudioMonoFromLiveStereo(const void* live, float* mono) {
    Convert(__func__, live && mono, AreAligned(mono), "output pointer", [&] { MonoFromLiveStereo(live, mono); });
}

void vantik_AudioMonoToLiveStereo(const float* mono, void* live) {
    Convert(__func__, mono && live, AreAligned(mono), "input pointer", [&] { MonoToLiveStereo(mono, live); });
}
