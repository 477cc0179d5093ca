#pragma once

#include "base/log.h"

/// The web side's way into the library's logger.
namespace vantik::tlog {

/// Logs the pieces as one message. Callers that belong to a server or a connection put its log header first.
/// The web side's Debug messages are always dropped.
template <class... Pieces>
void Level(Severity severity, const Pieces&... pieces) {
    if (severity == Severity::Debug || !IsLogged(severity)) return;
    CLogRecord record(severity);
    (record << ... << pieces).Write();
}

template <class... Pieces>
void Verbose5(const Pieces&... pieces) {
    Level(Severity::Verb5, pieces...);
}

}  // namespace vantik::tlog
