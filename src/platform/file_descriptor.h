#pragma once

#include <unistd.h>

#include <utility>

namespace vantik::platform {

/// Owns a file descriptor. Whoever opens one makes it close-on-exec.
class CFileDescriptor {
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int descriptor) : descriptor_(descriptor) {}
    CFileDescriptor(CFileDescriptor&& other) noexcept : descriptor_(other.Release()) {}
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    ~CFileDescriptor() { Close(); }

    explicit operator bool() const { return descriptor_ >= 0; }
    int Get() const { return descriptor_; }
    int Release() { return std::exchange(descriptor_, -1); }

    /// False, with `errno` set, when the system reports that written data may be lost.
    bool Close() { return descriptor_ < 0 || close(Release()) == 0; }

private:
    int descriptor_ = -1;
};

}  // namespace vantik::platform
