#pragma once

#include <ctime>
#include <string_view>

namespace vantik::platform {

/// Whether standard error is a terminal.
bool ConsoleIsTerminal();

/// Writes to standard error. Failures are ignored, and a reader that has gone raises no SIGPIPE.
void WriteToConsole(std::string_view text);

std::tm LocalTime(std::time_t time);

}  // namespace vantik::platform
