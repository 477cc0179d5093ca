#include "platform/float_mode_guard.h"

#if defined(__x86_64__)
#include <pmmintrin.h>
#endif

namespace vantik::platform {
namespace {

#if defined(__x86_64__)

constexpr std::uint64_t kAudioMode = _MM_MASK_MASK | _MM_ROUND_NEAREST | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON;

std::uint64_t ReadMode() {
    return _mm_getcsr();
}

void WriteMode(std::uint64_t mode) {
    _mm_setcsr(static_cast<unsigned>(mode));
}

#elif defined(__aarch64__)

constexpr std::uint64_t kAudioMode = 1 << 24;  // flush to zero
constexpr int kStatusShift = 32;               // the flags are kept above the control word

std::uint64_t ReadMode() {
    std::uint64_t control;
    std::uint64_t status;
    asm volatile("mrs %0, fpcr\n\tmrs %1, fpsr" : "=r"(control), "=r"(status));
    return control | status << kStatusShift;
}

void WriteMode(std::uint64_t mode) {
    asm volatile("msr fpcr, %0\n\tmsr fpsr, %1" : : "r"(mode & UINT32_MAX), "r"(mode >> kStatusShift));
}

#else
#error "The floating-point mode of this processor is not known"
#endif

}  // namespace

CFloatModeGuard::CFloatModeGuard() noexcept : hostMode_(ReadMode()) {
    WriteMode(kAudioMode);
}

CFloatModeGuard::~CFloatModeGuard() {
    WriteMode(hostMode_);
}

}  // namespace vantik::platform
