#pragma once

#include <cstdint>

#include "dsp/frame/processing_path.h"

namespace vantik::dsp {

// How the new sound's limiters settle while it runs unheard beside the old one, so that it is heard from where its
// own run would stand.

/// Once the new sound differs from the old, its side limiter and cleaner rise and fall at once where what they hold
/// may not fit the new bands (`outgoing` is the old sound's settings, `settling` those the new sound settles on).
void SettleSidesFast(const CProcessingPath::Settings& outgoing, CProcessingPath::Settings& settling) noexcept;

/// Asks the look-ahead limiters that `settings` run to keep the peaks that come into them under `watch`.
void WatchLimiters(CProcessingPath::Settings& settings, std::uint32_t watch) noexcept;

/// After a chunk of the settle, sets each lane of the new sound's look-ahead limiters, and the rates in `settling`,
/// by how loud the peaks watched under `watch` came into it in `now` against `old`; `incoming` holds the new
/// settings' own rates, and `outgoing` the old sound's. `split`: the paths are split before the clipper, and the new
/// tail settles on the new head's sound, not on what the plug-ins there return.
void SettleLookaheadLimiters(CProcessingPath::Settings& settling, const CProcessingPath::Settings& incoming,
                             const CProcessingPath::Settings& outgoing, const CProcessingPath& old,
                             CProcessingPath& now, std::uint32_t watch, bool split) noexcept;

}  // namespace vantik::dsp
