#include "dsp/filters/iir_cascade.h"

#include "base/log.h"

namespace vantik::dsp {

void LogIirFault(IirFault fault) noexcept {
    switch (fault) {
        case IirFault::BadInput:
            VANTIK_LOG(Warn) << " Got invalid IIR input, resetting input and filter";
            break;
        case IirFault::Overflow:
            VANTIK_LOG(Warn) << " Ran into IIR overflow, resetting";
            break;
        case IirFault::PassingOverflow:
            VANTIK_LOG(Verb4) << " IIR FPU exception, but no error";
            break;
    }
}

}  // namespace vantik::dsp
