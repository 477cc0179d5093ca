#pragma once

#include <cstdint>

namespace vantik::platform {

/// While it lives, this thread rounds to nearest, takes no floating-point trap, and treats denormal numbers as zero,
/// so that a dying signal costs no more than a loud one. The host's mode and flags are put back at the end.
class CFloatModeGuard {
public:
    CFloatModeGuard() noexcept;
    ~CFloatModeGuard();
    CFloatModeGuard(const CFloatModeGuard&) = delete;
    CFloatModeGuard& operator=(const CFloatModeGuard&) = delete;

private:
    std::uint64_t hostMode_;
};

}  // namespace vantik::platform
