#pragma once

#include <atomic>
#include <mutex>
#include <utility>

// The two ways across the border between the control thread and the audio thread. The audio side only ever tries the
// lock: when it is busy, the crossing happens a block later.
namespace vantik::dsp {

/// Carries a plain value to the audio thread, which copies it only when it has changed.
template <class Value>
class CHandOver {
public:
    explicit CHandOver(const Value& initial) : staged_(initial), live_(initial) {}

    /// Control thread.
    void Stage(const Value& value) { Stage(value, Hold()); }

    /// Control thread: keeps the audio side from taking the staged value while the lock returned is held, so that
    /// what `Taken` says then stays so until the next `Stage` under it.
    [[nodiscard]] std::unique_lock<std::mutex> Hold() { return std::unique_lock(mutex_); }

    /// Control thread, under the lock `Hold` returned.
    void Stage(const Value& value, const std::unique_lock<std::mutex>& /*held*/) {
        staged_ = value;
        pending_.store(true, std::memory_order_relaxed);
    }

    /// Control thread: the last value given to `Stage`.
    const Value& Staged() const noexcept { return staged_; }

    /// Control thread: whether the audio side has taken the last value given to `Stage`. Until it has, the values
    /// staged since it last took one reach it together.
    bool Taken() const noexcept { return !pending_.load(std::memory_order_relaxed); }

    /// Audio thread: the newest value that can be had without waiting. It stays as it is until the next call.
    const Value& Take() noexcept {
        return Take([](const Value&, const Value&) noexcept {});
    }

    /// The same, and calls `arrive(outgoing, incoming)` just before a new value replaces the one in use.
    const Value& Take(auto arrive) noexcept {
        if (pending_.load(std::memory_order_relaxed)) {
            if (const std::unique_lock lock(mutex_, std::try_to_lock); lock) {
                arrive(std::as_const(live_), std::as_const(staged_));
                live_ = staged_;
                pending_.store(false, std::memory_order_relaxed);
            }
        }
        return live_;
    }

private:
    std::mutex mutex_;
    std::atomic<bool> pending_ = false;
    Value staged_;
    Value live_;
};

/// Carries a plain value from the audio thread.
template <class Value>
class CPublication {
public:
    /// Audio thread. Calls `write(value)` unless the value is being read.
    void TryPublish(auto write) noexcept {
        if (const std::unique_lock lock(mutex_, std::try_to_lock); lock) {
            write(value_);
        }
    }

    /// Control thread. Calls `read(value)`.
    void Read(auto read) {
        const std::lock_guard lock(mutex_);
        read(value_);
    }

private:
    std::mutex mutex_;
    Value value_;
};

}  // namespace vantik::dsp
