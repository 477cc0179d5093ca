/*
 * Holds the error state shared by all providers, a code and an optional text, and words it for the
 * log.
 */
#include "services/preset_provider.h"

#include <cerrno>
#include <system_error>

#include "base/text.h"

namespace vantik {

std::string CPresetProvider::GetLastErrorText() const {
    // Comes first, so this wording replaces any stored parser text.
    if (lastError_ == kJsonEmptyFile) return "File is empty";
    if (lastError_ < 0) return lastErrorText_.empty() ? "JSON Parsing error" : lastErrorText_;
    return lastErrorText_.empty() ? std::generic_category().message(lastError_) : lastErrorText_;
}

bool CPresetProvider::RefuseFile(int code) {
    constexpr size_t kMebibyte = size_t{1} << 20;
    // The size limit works out as (16 << 20) / (1 << 20) = 16, giving "over 16 MiB".
    SetLastError(code, code == EFBIG
                           ? Concat("File too large (over ", std::to_string(kMaxStoredFileBytes / kMebibyte), " MiB)")
                           : "Not a regular file");
    return false;
}

void CPresetProvider::SetLastError(int code, std::string text) {
    lastError_ = code;
    // Replaced even when empty, so that an old text never accompanies a new code.
    lastErrorText_ = std::move(text);
}

bool CPresetProvider::WasFileMissing() const {
    return lastError_ == ENOENT;
}

}  // namespace vantik
