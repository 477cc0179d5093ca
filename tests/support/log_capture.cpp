/*
 * Gathers log messages in one global list, since the callback is a plain function with no object
 * to hand them to. Creating a capture empties the list and installs Collect, and destroying it
 * takes the callback out. A mutex guards the list against threads that log while a test reads.
 */
#include "support/log_capture.h"

#include <algorithm>
#include <mutex>

namespace vantik {
namespace {

std::mutex mutex;
std::vector<CLogCapture::Line> lines;

void Collect(int severity, const char* text) {
    const std::lock_guard lock(mutex);
    lines.push_back({static_cast<Severity>(severity), text, std::this_thread::get_id()});
}

}  // namespace

CLogCapture::CLogCapture(void (*install)(LogCallback)) : install_(install) {
    Clear();
    install_(Collect);
}

CLogCapture::~CLogCapture() {
    install_(nullptr);
}

std::vector<CLogCapture::Line> CLogCapture::Lines() const {
    const std::lock_guard lock(mutex);
    // Returns a copy, so callers search without holding the lock.
    return lines;
}

std::string CLogCapture::Text() const {
    std::string text;
    for (const Line& line : Lines()) text += line.text + "\n";
    return text;
}

bool CLogCapture::Has(Severity severity, std::string_view text) const {
    return std::ranges::any_of(Lines(), [&](const Line& line) {
        return line.severity == severity && line.text.find(text) != std::string::npos;
    });
}

void CLogCapture::Clear() {
    const std::lock_guard lock(mutex);
    lines.clear();
}

}  // namespace vantik
