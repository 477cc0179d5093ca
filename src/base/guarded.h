#pragma once

// For functions that are called from C, which no exception may leave. `function` is the name for the log.

namespace vantik {

/// Logs the exception that is being handled.
void LogEscapedException(const char* function) noexcept;

/// Runs the body; an exception is logged and becomes `failure`.
template <class Result, class Body>
Result Guarded(const char* function, Result failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        LogEscapedException(function);
        return failure;
    }
}

template <class Body>
void Guarded(const char* function, Body body) noexcept {
    Guarded(function, false, [&] { return body(), true; });
}

}  // namespace vantik
