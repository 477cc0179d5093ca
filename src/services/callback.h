#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "base/log.h"

namespace vantik {

/// A user's callback as the event loop needs it: it may destroy its own holder while it runs, and what it throws is
/// logged instead of unwinding through libevent.
template <class... Args>
class CCallback {
public:
    using Function = std::function<void(Args...)>;

    CCallback() = default;
    explicit CCallback(Function function) : function_(std::make_shared<Function>(std::move(function))) {}
    CCallback(CCallback&&) noexcept = default;
    CCallback& operator=(CCallback&&) noexcept = default;

    /// Calls the function, if there is one. False if the call destroyed or replaced this object: the holder must then
    /// return without touching its members.
    bool operator()(Args... args) const noexcept {
        const std::weak_ptr<Function> held = function_;
        try {
            if (const auto running = held.lock(); running && *running) {
                (*running)(args...);
            }
        } catch (const std::exception& error) {
            VANTIK_LOG(Error) << "Exception on the update thread: " << error.what();
        } catch (...) {
            VANTIK_LOG(Error) << "Unknown exception on the update thread";
        }
        return !held.expired();
    }

private:
    std::shared_ptr<Function> function_;
};

}  // namespace vantik
