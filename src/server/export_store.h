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

/// The exported presets that wait for their download, each under a key that cannot be guessed. Each logged-in
/// session has a shelf of exports of its own, so that nobody pushes out the keys of another; visitors who are not
/// logged in all have the same rights and share one shelf, so that only accounts multiply the shelves.
/// Thread-safe.
class CExportStore {
public:
    /// Exports of one shelf; beyond this its oldest makes room.
    static constexpr size_t kCapacity = 32;
    /// Beyond this many shelves, those that have exported least recently lose their exports, unless a socket of
    /// theirs is open. A port serves as many connections at a time.
    static constexpr size_t kMaxSessions = 256;
    /// Bytes of all shelves together, as text: room for a whole shelf of exports of 2 MiB, the most a client may
    /// send as presets in one request, and a small part of the host's memory. Beyond it, the shelf that holds the
    /// most bytes loses its oldest export first.
    static constexpr size_t kByteBudget = 64 << 20;
    /// The shelf of every visitor who is not logged in.
    static constexpr std::string_view kVisitors = "";

    explicit CExportStore(size_t byteBudget = kByteBudget);

    /// The exports of one session while one of its sockets is open.
    class CShelf {
    public:
        CShelf(CExportStore& store, std::string session);
        ~CShelf();
        CShelf(const CShelf&) = delete;
        CShelf& operator=(const CShelf&) = delete;

        /// Returns the key. The newest export stays even when it alone is beyond the budget.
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
        size_t bytes = 0;
        size_t openSockets = 0;
        uint64_t lastExport = 0;
    };
    using Shelves = std::map<std::string, Shelf, std::less<>>;

    // Called with the mutex held.
    void ForgetIdleSessions();
    void KeepWithinBudget(const Shelf& newest);
    void DropOldest(Shelves::iterator shelf);

    const size_t byteBudget_;
    mutable std::mutex mutex_;
    Shelves shelves_;
    size_t bytes_ = 0;
    uint64_t exports_ = 0;
};

}  // namespace vantik::server
