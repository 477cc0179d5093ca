#include "base/guarded.h"

#include <exception>

#include "base/log.h"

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

}  // namespace vantik
