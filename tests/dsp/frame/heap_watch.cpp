#include "dsp/frame/heap_watch.h"

#include <pthread.h>
#include <cerrno>
#include <cstddef>

namespace {

thread_local long heapCalls = 0;
thread_local long lockWaits = 0;

}  // namespace

long vantik::HeapCallsOfThisThread() {
    return heapCalls;
}

long vantik::LockWaitsOfThisThread() {
    return lockWaits;
}

// The count is taken at the C allocator rather than at operator new, because Eigen goes there directly; operator new,
// plain and aligned, goes through malloc and aligned_alloc. Every way into the C allocator is counted.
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
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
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

[[gnu::visibility("default")]] void* calloc(std::size_t count, std::size_t size) noexcept {
    ++heapCalls;
    return __libc_calloc(count, size);
}

[[gnu::visibility("default")]] void* realloc(void* memory, std::size_t size) noexcept {
    ++heapCalls;
    return __libc_realloc(memory, size);
}

[[gnu::visibility("default")]] void* memalign(std::size_t alignment, std::size_t size) noexcept {
    ++heapCalls;
    return __libc_memalign(alignment, size);
}

[[gnu::visibility("default")]] int posix_memalign(void** memory, std::size_t alignment, std::size_t size) noexcept {
    ++heapCalls;
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* const block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *memory = block;
    return 0;
}

[[gnu::visibility("default")]] void free(void* memory) noexcept {
    ++heapCalls;
    __libc_free(memory);
}

#endif

// The ways a thread waits for a lock, std::mutex and std::shared_mutex among them. The test binary is linked with
// these names wrapped, so every call in the code it links in comes here, and the real call, or a sanitizer's, follows.
int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
int __real_pthread_rwlock_rdlock(pthread_rwlock_t* lock);
int __real_pthread_rwlock_wrlock(pthread_rwlock_t* lock);

int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
    ++lockWaits;
    return __real_pthread_mutex_lock(mutex);
}

int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    ++lockWaits;
    return __real_pthread_rwlock_rdlock(lock);
}

int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    ++lockWaits;
    return __real_pthread_rwlock_wrlock(lock);
}
}
