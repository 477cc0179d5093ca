/*
 * Replaces write, fsync, close and fdopendir for the whole process and lets the one that a
 * CFailingDisk has chosen fail. The choice is a single global, so objects must not overlap: the
 * end of one resets it for all. Calls that are not to fail go on to the C library.
 */
#include "system/failing_disk.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

namespace vantik {
namespace {

using Call = CFailingDisk::Call;

constexpr size_t kRoomBytes = 10;

/// Read without ordering, which would hide races from ThreadSanitizer.
std::atomic<Call> failingCall = Call::None;

// Finds the name through the descriptor's link in /proc, so "state.json.tmp" fails and
// "state.json" does not. An unreadable link gives an empty path, which does not match.
bool Fails(Call call, int descriptor) {
    if (failingCall.load(std::memory_order_relaxed) != call) return false;
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), ignored).extension() == ".tmp";
}

int NoSpace() {
    errno = ENOSPC;
    return -1;
}

template <class Function>
Function* Original(const char* name) {
    // RTLD_NEXT skips the definition in this program. Without it the replacement would find and
    // call itself without end.
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

CFailingDisk::CFailingDisk(Call failing) {
    failingCall = failing;
}

CFailingDisk::~CFailingDisk() {
    failingCall = Call::None;
}

// A program's own definitions come before the C library's, for all that it has loaded.
#pragma GCC visibility push(default)

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
    static const auto original = Original<ssize_t(int, const void*, size_t)>("write");
    if (!Fails(Call::Write, descriptor)) return original(descriptor, bytes, count);
    // A first write of 100 bytes stores 10 and returns 10. The caller's next write finds the
    // offset at 10 and gets ENOSPC.
    return lseek(descriptor, 0, SEEK_CUR) == 0 ? original(descriptor, bytes, std::min(count, kRoomBytes)) : NoSpace();
}

extern "C" int fsync(int descriptor) {
    static const auto original = Original<int(int)>("fsync");
    return Fails(Call::Sync, descriptor) ? NoSpace() : original(descriptor);
}

extern "C" int close(int descriptor) {
    static const auto original = Original<int(int)>("close");
    // Asked before the close, after which the descriptor has no link to read. The descriptor is
    // closed even when an error is reported.
    const bool fails = Fails(Call::Close, descriptor);
    const int result = original(descriptor);
    return fails ? NoSpace() : result;
}

// The standard library opens a directory by its descriptor.
extern "C" DIR* fdopendir(int descriptor) {
    static const auto original = Original<DIR*(int)>("fdopendir");
    if (failingCall.load(std::memory_order_relaxed) != Call::OpenDirectory) return original(descriptor);
    errno = EACCES;
    return nullptr;
}

#pragma GCC visibility pop

}  // namespace vantik
