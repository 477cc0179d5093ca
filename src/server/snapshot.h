#pragma once

#include <memory>
#include <mutex>

namespace vantik::server {

/// A value that is never changed, only replaced whole. A reader keeps the one it took for as long as it likes.
template <class Value>
class CSnapshot {
public:
    using Pointer = std::shared_ptr<const Value>;

    Pointer Get() const {
        const std::lock_guard lock(mutex_);
        return value_;
    }

    void Set(Value value) {
        Pointer replacement = std::make_shared<const Value>(std::move(value));
        const std::lock_guard lock(mutex_);
        value_.swap(replacement);
    }

private:
    mutable std::mutex mutex_;
    Pointer value_ = std::make_shared<const Value>();
};

}  // namespace vantik::server
