#include "base/log.h"
#include "vantik/vantik.h"

using namespace vantik;

void vantik_SetLoggerCallback(vantik_LoggerCallback callback) {
    SetHostLogCallback(callback);
}

void vantik_SetLogSeverity(int severity) {
    SetLogSeverity(static_cast<Severity>(severity));
}
