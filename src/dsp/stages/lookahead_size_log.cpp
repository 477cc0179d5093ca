/*
 * Limits how often changes of length are logged: the first change after a window has run out opens
 * the next, and those beyond its quota are only counted.
 */
#include "dsp/stages/lookahead_size_log.h"

#include <utility>

#include "base/log.h"

namespace vantik::dsp {
namespace {

constexpr auto kWindow = std::chrono::seconds(10);
constexpr unsigned kLinesPerWindow = 3;

}  // namespace

void CLookaheadSizeLog::Note(std::size_t fromFrames, std::size_t toFrames, Clock::time_point now) noexcept {
    if (!windowStart_ || now - *windowStart_ >= kWindow) {
        windowStart_ = now;
        logged_ = 0;
        // Told only once a later change opens a new window: five changes in one give three lines,
        // a notice, and then 2 missed.
        if (const unsigned missed = std::exchange(suppressed_, 0)) {
            VANTIK_LOG(Verb4) << " Lookahead size change: missed " << missed << " logs (rate limit)";
        }
    }
    if (logged_ < kLinesPerWindow) {
        ++logged_;
        VANTIK_LOG(Verb4) << " Lookahead size change (" << fromFrames << "->" << toFrames << "), reinitialize";
    } else if (++suppressed_ == 1) {
        VANTIK_LOG(Verb4) << " Lookahead size change: suppressing logs (rate limit)";
    }
}

}  // namespace vantik::dsp
