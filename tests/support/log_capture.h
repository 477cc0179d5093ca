#pragma once

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/log.h"

namespace vantik {

/// Collects what is logged while it lives, from any thread. One at a time.
class CLogCapture {
public:
    struct Line {
        Severity severity;
        std::string text;
        std::thread::id thread;  ///< that wrote it
    };

    /// Tests of the shared library pass `vantik_SetLoggerCallback`, since the library has a logger of its own.
    explicit CLogCapture(void (*install)(LogCallback) = SetHostLogCallback);
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    std::vector<Line> Lines() const;

    /// All messages, one to a line.
    std::string Text() const;

    /// Whether a message of that severity holds the text.
    bool Has(Severity severity, std::string_view text) const;

    void Clear();

private:
    void (*install_)(LogCallback);
};

}  // namespace vantik
