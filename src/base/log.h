#pragma once

#include <sstream>
#include <string>
#include <string_view>

/// Logs one message: `VANTIK_LOG(Warn) << "Loading " << name;`. Nothing is evaluated when the severity is filtered out.
#define VANTIK_LOG(severity) VANTIK_LOG_AT(::vantik::Severity::severity)
#define VANTIK_LOG_AT(severity) \
    !::vantik::IsLogged(severity) ? void() : ::vantik::LogSink() & ::vantik::CLogRecord(severity)

namespace vantik {

/// The numbers cross the C interface.
enum class Severity { None, Fatal, Error, Warn, Info, Verb, Verb2, Verb3, Verb4, Verb5, Debug };

using LogCallback = void (*)(int severity, const char* text);

/// Starts logging to the console, unless logging has started already. Until then nothing is written.
void EnsureLogger();

/// Sends every message to the callback in place of the console; null brings the console back.
/// Once this returns, the former callback is not running and is not called again.
void SetHostLogCallback(LogCallback callback);

/// Sets the most verbose severity that is written; Info at first.
void SetLogSeverity(Severity maximum);
Severity GetLogSeverity();

bool IsLogged(Severity severity);

/// Writes a message that has passed `IsLogged`, up to its first zero byte, each message on one line: its control
/// characters are written escaped, as "\n" or "\u001b". Takes a lock, so it is not for the audio path.
void WriteLog(Severity severity, std::string_view message) noexcept;

/// The calling thread's header, which the host's callback gets in front of each message.
std::string_view ThreadLogHeader();

/// Keeps the first 127 characters. Does not allocate.
void SetThreadLogHeader(std::string_view header);

/// Sets the thread's header and puts the previous one back at the end of the scope.
class CScopedLogHeader {
public:
    explicit CScopedLogHeader(std::string_view header) : previous_(ThreadLogHeader()) { SetThreadLogHeader(header); }
    ~CScopedLogHeader() { SetThreadLogHeader(previous_); }
    CScopedLogHeader(const CScopedLogHeader&) = delete;
    CScopedLogHeader& operator=(const CScopedLogHeader&) = delete;

private:
    std::string previous_;
};

/// Gathers the values of one message, formatted without regard to the host's locale.
class CLogRecord {
public:
    explicit CLogRecord(Severity severity);

    template <class Value>
    CLogRecord& operator<<(const Value& value) {
        text_ << value;
        return *this;
    }
    CLogRecord& operator<<(const char* text) { return *this << std::string_view(text ? text : "(null)"); }

    void Write() const { WriteLog(severity_, text_.view()); }

private:
    Severity severity_;
    std::ostringstream text_;
};

/// Ends a `VANTIK_LOG` statement: `&` binds after every `<<`.
struct LogSink {
    void operator&(const CLogRecord& record) const { record.Write(); }
};

}  // namespace vantik
