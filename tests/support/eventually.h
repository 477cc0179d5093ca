#pragma once

#include <chrono>
#include <thread>

namespace vantik {

/// Waits for something that another thread is about to bring about. False after ten seconds without it.
template <class Condition>
bool Eventually(Condition holds) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace vantik
