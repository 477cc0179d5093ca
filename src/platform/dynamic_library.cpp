#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace vantik::platform {

CDynamicLibrary::CDynamicLibrary(const std::filesystem::path& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL), dlclose) {}

void* CDynamicLibrary::FindAddress(const char* name) const {
    return dlsym(handle_.get(), name);
}

std::filesystem::path OwnLibraryDirectory() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnLibraryDirectory), &info) || !info.dli_fname) return {};
    std::error_code ignored;
    return std::filesystem::canonical(info.dli_fname, ignored).parent_path();
}

}  // namespace vantik::platform
