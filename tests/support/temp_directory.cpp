/*
 * Creates a uniquely named directory, reads and writes files in it byte for byte, and removes the
 * whole tree on destruction.
 */
#include "support/temp_directory.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantik {

CTempDirectory::CTempDirectory() {
    std::string pattern = std::filesystem::temp_directory_path() / "vantik-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    // mkdtemp has replaced the X's in place, so this is the real name.
    path_ = pattern;
}

CTempDirectory::~CTempDirectory() {
    // Keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string CTempDirectory::Read(std::string_view name) const {
    std::ostringstream content;
    content << std::ifstream(path_ / name, std::ios::binary).rdbuf();
    return content.str();
}

void CTempDirectory::Write(std::string_view name, std::string_view content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
}

}  // namespace vantik
