#include "dsp/filters/iir_cascade.h"

#include <array>
#include <atomic>
#include <cstdint>

#include "base/log.h"

namespace vantik::dsp {
namespace {

constexpr std::size_t kFaultKinds = 3;

/// By `IirFault`. Shared by every instance of the process that runs this copy of the chain.
std::array<std::atomic<std::uint32_t>, kFaultKinds> faults;

}  // namespace

void NoteIirFault(IirFault fault) noexcept {
    faults[static_cast<std::size_t>(fault)].fetch_add(1, std::memory_order_relaxed);
}

void LogIirFaults() {
    const auto came = [](IirFault fault) {
        return faults[static_cast<std::size_t>(fault)].exchange(0, std::memory_order_relaxed) > 0;
    };
    if (came(IirFault::BadInput)) VANTIK_LOG(Warn) << " Got invalid IIR input, resetting input and filter";
    if (came(IirFault::Overflow)) VANTIK_LOG(Warn) << " Ran into IIR overflow, resetting";
    if (came(IirFault::PassingOverflow)) VANTIK_LOG(Verb4) << " IIR FPU exception, but no error";
}

}  // namespace vantik::dsp
