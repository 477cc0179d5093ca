#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace vantik::platform {
namespace {

std::filesystem::path FindOwnDirectory() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&FindOwnDirectory), &info) || !info.dli_fname) return {};
    std::error_code ignored;
    return std::filesystem::canonical(info.dli_fname, ignored).parent_path();
}

/// Found while this code is loaded: the loader's name for it may be relative to a directory that the host leaves later.
/// Never destroyed, for threads that outlive `main`.
const auto& ownDirectory = *new std::filesystem::path(FindOwnDirectory());

}  // namespace

CDynamicLibrary::CDynamicLibrary(const std::filesystem::path& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL), dlclose) {}

void* CDynamicLibrary::FindAddress(const char* name) const {
    return dlsym(handle_.get(), name);
}

const std::filesystem::path& OwnLibraryDirectory() {
    return ownDirectory;
}

}  // namespace vantik::platform
