#pragma once

namespace vantik {

/// How often the calling thread has asked the heap for memory, or given some back, since it started.
long HeapCallsOfThisThread();

}  // namespace vantik
