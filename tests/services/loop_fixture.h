#pragma once

#include <gmock/gmock.h>

#include "services/event_service.h"

namespace vantik {

using namespace std::chrono_literals;

/// An event service whose loop runs on the test's own thread, for as long as the test asks.
class LoopTest : public testing::Test {
protected:
    LoopTest() { service_.Start(); }

    /// Fails the test if the condition does not come true within ten seconds.
    void RunUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            RunFor(1ms);
        }
    }

    void RunFor(std::chrono::milliseconds duration) {
        const auto end = service_.NewTimer([this] { service_.Release(kExitNormal); }, false);
        end->Start(duration);
        service_.AddRef();
        service_.Run();
    }

    CEventService service_;
};

}  // namespace vantik
