#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vantik::server {

/// The exported presets that wait for their download, each under a key that cannot be guessed. Each session has
/// exports of its own, so that nobody pushes out the keys of another. Thread-safe.
class CExportStore {
public:
    /// Exports of one session; beyond this its oldest makes room.
    static constexpr size_t kCapacity = 32;
    /// Beyond this many sessions, those that have exported least recently lose their exports, unless a socket of
    /// theirs is open. A port serves as many connections at a time.
    static constexpr size_t kMaxSessions = 256;

    /// The exports of one session while one of its sockets is open.
    class CShelf {
    public:
        CShelf(CExportStore& store, std::string session);
        ~CShelf();
        CShelf(const CShelf&) = delete;
        CShelf& operator=(const CShelf&) = delete;

        /// Returns the key.
        std::string Add(const Json& bundle);

    private:
        CExportStore& store_;
        const std::string session_;
    };

    /// Any session's export.
    std::optional<Json> Find(std::string_view key) const;

private:
    struct Entry {
        std::string key;
        std::string bundle;  ///< as text, which is several times smaller
    };
    struct Shelf {
        std::deque<Entry> entries;
        size_t openSockets = 0;
        uint64_t lastExport = 0;
    };

    /// Called with the mutex held.
    void ForgetIdleSessions();

    mutable std::mutex mutex_;
    std::map<std::string, Shelf, std::less<>> shelves_;
    uint64_t exports_ = 0;
};

}  // namespace vantik::server
