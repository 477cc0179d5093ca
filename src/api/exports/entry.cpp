#include "api/exports/entry.h"

namespace vantik {

bool IsValid(const char* function, const void* instance) noexcept {
    if (!instance) Guarded(function, [&] { VANTIK_LOG(Error) << function << " without valid instance"; });
    return instance != nullptr;
}

}  // namespace vantik
