#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "base/guarded.h"
#include "base/log.h"

// How an exported function begins and ends. `function` is always its `__func__`.

namespace vantik {

/// False, and logged, for a null handle.
bool IsValid(const char* function, const void* instance) noexcept;

/// `Guarded`, after checking the instance and making its log header the thread's.
template <class Result, class Instance, class Body>
Result Enter(const char* function, Instance* instance, Result failure, Body body) noexcept {
    if (!IsValid(function, instance)) return failure;
    SetThreadLogHeader(instance->LogHeader());
    return Guarded(function, failure, body);
}

template <class Instance, class Body>
void Enter(const char* function, Instance* instance, Body body) noexcept {
    Enter(function, instance, false, [&] { return body(), true; });
}

/// `Enter` for the functions that leave the thread's log header as they found it.
template <class Result, class Instance, class Body>
Result Visit(const char* function, Instance* instance, Result failure, Body body) noexcept {
    return Guarded(function, failure, [&] {
        const CScopedLogHeader restore(ThreadLogHeader());
        return Enter(function, instance, failure, body);
    });
}

/// Whether every pointer is on a 64-byte boundary, as the float buffers of hosts must be.
template <class... Pointers>
bool AreAligned(Pointers... pointers) {
    return ((reinterpret_cast<uintptr_t>(pointers) % 64 == 0) && ...);
}

/// A copy that the host hands back to a function that calls `free`.
inline char* CopyForHost(const std::string& text) {
    return strdup(text.c_str());
}

}  // namespace vantik
