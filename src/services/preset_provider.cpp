#include "services/preset_provider.h"

#include <cerrno>
#include <system_error>

namespace vantik {

std::string CPresetProvider::GetLastErrorText() const {
    if (lastError_ == kJsonEmptyFile) return "File is empty";
    if (lastError_ < 0) return lastErrorText_.empty() ? "JSON Parsing error" : lastErrorText_;
    return std::generic_category().message(lastError_);
}

void CPresetProvider::SetLastError(int code, std::string text) {
    lastError_ = code;
    lastErrorText_ = std::move(text);
}

bool CPresetProvider::WasFileMissing() const {
    return lastError_ == ENOENT;
}

}  // namespace vantik
