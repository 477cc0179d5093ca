#pragma once

#include <filesystem>
#include <memory>

namespace vantik::platform {

/// A shared library, loaded with all its references resolved and its symbols kept to itself.
class CDynamicLibrary {
public:
    /// `path` must name a directory too, or the system would search for the file.
    explicit CDynamicLibrary(const std::filesystem::path& path);

    /// False when it could not be loaded.
    explicit operator bool() const { return handle_ != nullptr; }

    /// Null when the library exports no such name.
    template <class Function>
    Function* Find(const char* name) const {
        return reinterpret_cast<Function*>(FindAddress(name));
    }

private:
    void* FindAddress(const char* name) const;

    std::unique_ptr<void, int (*)(void*)> handle_;
};

/// The canonical directory of the file that holds this code; empty when the system cannot tell.
const std::filesystem::path& OwnLibraryDirectory();

}  // namespace vantik::platform
