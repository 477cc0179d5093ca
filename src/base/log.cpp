#include "base/log.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/console.h"

namespace vantik {
namespace {

struct SeverityStyle {
    const char* name;
    const char* colour;
};

constexpr std::array<SeverityStyle, 11> kStyles{{
    {"NONE", ""},
    {"FATAL", "\033[97m\033[41m"},
    {"ERROR", "\033[91m"},
    {"WARN", "\033[93m"},
    {"INFO", "\033[97m"},
    {"VERB", "\033[96m"},
    {"VERB2", "\033[95m"},
    {"VERB3", "\033[36m"},
    {"VERB4", "\033[35m"},
    {"VERB5", "\033[94m"},
    {"DEBUG", "\033[90m"},
}};
constexpr const char* kColourReset = "\033[0m\033[0K";

/// Needs no construction and no destruction, so threads may log while the process starts or exits.
struct Logger {
    std::atomic<bool> started = false;
    std::atomic<Severity> maximum = Severity::Info;

    /// One message at a time; guards the callback. Recursive, because a host may call `exit` from its callback, and
    /// the exit handlers then log and remove the callback on the same thread.
    std::recursive_mutex mutex;
    LogCallback callback = nullptr;
};
constinit Logger logger;

struct LogHeader {
    std::array<char, 127> text{};
    size_t length = 0;
};
constinit thread_local LogHeader threadHeader;

const SeverityStyle& StyleOf(Severity severity) {
    const auto index = static_cast<size_t>(severity);
    return kStyles[index < kStyles.size() ? index : 0];
}

std::string ConsoleLine(Severity severity, std::string_view message) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    const std::tm time = platform::LocalTime(system_clock::to_time_t(now));

    std::array<char, 96> prefix{};
    std::snprintf(prefix.data(), prefix.size(), "%d-%02d-%02d %02d:%02d:%02d.%03d %-5s ", time.tm_year + 1900,
                  time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec, millisecond,
                  StyleOf(severity).name);
    return std::string(prefix.data()).append(message).append("\n");
}

/// Control characters as a JSON text writes them, so that what a visitor sends can neither begin a line of its own
/// nor steer a terminal. Nothing else changes: a message without them is copied as it is.
std::string EscapeControls(std::string_view message) {
    std::string escaped;
    escaped.reserve(message.size());
    for (const char c : message) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x20 && code != 0x7F) {
            escaped += c;
            continue;
        }
        switch (c) {
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            default: {
                std::array<char, 8> hex{};
                std::snprintf(hex.data(), hex.size(), "\\u%04x", code);
                escaped += hex.data();
            }
        }
    }
    return escaped;
}

void WriteToConsole(Severity severity, std::string_view message) {
    static const bool coloured = platform::ConsoleIsTerminal();
    const std::string line = ConsoleLine(severity, message);
    platform::WriteToConsole(coloured ? StyleOf(severity).colour + line + kColourReset : line);
}

void WriteToHost(Severity severity, std::string_view message) {
    const std::string_view header = ThreadLogHeader();
    const std::string text = std::string(message.starts_with(header) ? "" : header).append(message);
    logger.callback(static_cast<int>(severity), text.c_str());
}

}  // namespace

void EnsureLogger() {
    logger.started = true;
}

void SetHostLogCallback(LogCallback callback) {
    const std::lock_guard lock(logger.mutex);
    logger.callback = callback;
    if (callback) EnsureLogger();
}

void SetLogSeverity(Severity maximum) {
    logger.maximum = maximum;
}

Severity GetLogSeverity() {
    return logger.maximum;
}

bool IsLogged(Severity severity) {
    return severity <= logger.maximum && logger.started;
}

void WriteLog(Severity severity, std::string_view message) noexcept {
    const int savedError = errno;
    try {
        const std::string escaped = EscapeControls(message.substr(0, message.find('\0')));
        const std::lock_guard lock(logger.mutex);
        logger.callback ? WriteToHost(severity, escaped) : WriteToConsole(severity, escaped);
    } catch (...) {
        // There is nowhere left to report a failure to log.
    }
    errno = savedError;
}

std::string_view ThreadLogHeader() {
    return {threadHeader.text.data(), threadHeader.length};
}

void SetThreadLogHeader(std::string_view header) {
    if (header != ThreadLogHeader()) {
        threadHeader.length = header.copy(threadHeader.text.data(), threadHeader.text.size());
    }
}

CLogRecord::CLogRecord(Severity severity) : severity_(severity) {
    text_.imbue(std::locale::classic());
}

}  // namespace vantik
