#include "api/exports/entry.h"

namespace vantik {

void LogEscapedException(const char* function) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& exception) {
            VANTIK_LOG(Error) << function << " failed: " << exception.what();
        }
    } catch (...) {
        // An exception of an unknown type, or no memory to say more.
        if (IsLogged(Severity::Error)) WriteLog(Severity::Error, function);
    }
}

bool IsValid(const char* function, const void* instance) noexcept {
    if (!instance) Guarded(function, [&] { VANTIK_LOG(Error) << function << " without valid instance"; });
    return instance != nullptr;
}

}  // namespace vantik
