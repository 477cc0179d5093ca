/*
 * Counts threads and descriptors by their entries under /proc/self; DescriptorCount includes the
 * one its own iterator holds open.
 */
#pragma once

#include <filesystem>

// What this process holds.

namespace vantik {

inline long ThreadCount() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

inline long DescriptorCount() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

}  // namespace vantik
