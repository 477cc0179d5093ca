#include "platform/console.h"

#include <unistd.h>

#include <cerrno>

#include "platform/sigpipe_guard.h"

namespace vantik::platform {

bool ConsoleIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

void WriteToConsole(std::string_view text) {
    const CSigpipeGuard guard;
    while (!text.empty()) {
        const auto written = write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<size_t>(written));
    }
}

std::tm LocalTime(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

}  // namespace vantik::platform
