#include "dsp/frame/heap_watch.h"

#include <cstddef>

namespace {

thread_local long heapCalls = 0;

}  // namespace

long vantik::HeapCallsOfThisThread() {
    return heapCalls;
}

// The count is taken at malloc rather than at operator new, because Eigen goes there directly.
extern "C" {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

[[gnu::visibility("default")]] void __sanitizer_malloc_hook(const volatile void*, std::size_t) {
    ++heapCalls;
}

[[gnu::visibility("default")]] void __sanitizer_free_hook(const volatile void*) {
    ++heapCalls;
}

#else

void* __libc_malloc(std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* memory);

[[gnu::visibility("default")]] void* malloc(std::size_t size) noexcept {
    ++heapCalls;
    return __libc_malloc(size);
}

[[gnu::visibility("default")]] void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    ++heapCalls;
    return __libc_memalign(alignment, size);
}

[[gnu::visibility("default")]] void free(void* memory) noexcept {
    ++heapCalls;
    __libc_free(memory);
}

#endif
}
