#pragma once

namespace vantik {

/// How often the calling thread has asked the heap for memory, or given some back, since it started.
long HeapCallsOfThisThread();

/// How often the calling thread has waited for a lock, a mutex or a reader-writer lock, since it started; trying one
/// is not counted. Only calls from the code linked into the test binary are seen, the chain's among them.
long LockWaitsOfThisThread();

}  // namespace vantik
