/*
 * Loads and saves whole JSON documents through any `CPresetProvider`, with the provider's last
 * error as the channel for causes. Loading makes one attempt and repeats it with growing pauses
 * while the last error suggests that the failure may pass. Saving prints the document, writes it
 * under a temporary name and renames that over the real one. Both start by setting the last error
 * to 0, since the helpers take 0 to mean that the provider named no cause.
 */
#include "services/json_file.h"

#include <cerrno>

#include "base/log.h"
#include "base/text.h"

namespace vantik {
namespace {

// Doubled after each retry: 5 + 10 + 20 + 40 = 75 ms for four retries.
constexpr std::chrono::milliseconds kFirstRetryDelay{5};
constexpr int kPersistentRetries = 4;

// The class chosen here decides about retries. A file cut off as `{"a":1` lands in the default
// case and is tried again, while a second root value is `kJsonOtherError` and is not.
JsonFileError ToFileError(rapidjson::ParseErrorCode code) {
    switch (code) {
        case rapidjson::kParseErrorDocumentEmpty:
            return kJsonEmptyFile;
        case rapidjson::kParseErrorDocumentRootNotSingular:
        case rapidjson::kParseErrorStringInvalidEncoding:
        case rapidjson::kParseErrorNumberTooBig:
            return kJsonOtherError;
        case rapidjson::kParseErrorTermination:
        case rapidjson::kParseErrorUnspecificSyntaxError:
            return kJsonTerminated;
        default:
            return kJsonSyntaxError;
    }
}

void SetParseError(CPresetProvider& provider, const JsonParseError& error) {
    const JsonFileError code = ToFileError(error.code);
    provider.SetLastError(
        code, Concat("JSON Parsing error ", std::to_string(error.code), ":", error.Text(),
                     " @offset=", std::to_string(error.offset), code == kJsonSyntaxError ? " [truncated?]" : ""));
}

/// For providers that fail without naming a cause. Returns false.
bool Fail(CPresetProvider& provider, int fallbackCode) {
    if (provider.GetLastError() == 0) provider.SetLastError(fallbackCode);
    return false;
}

/// What a reader meets while someone else is writing the file.
bool IsTransient(int code) {
    return code == kJsonSyntaxError || code == kJsonEmptyFile || code == EINTR || code == EBUSY || code == EPIPE ||
           code == EAGAIN;
}

// `ENOENT`, `EPERM` and `EACCES` are worth a retry only when `persistent` is set. Other causes,
// such as `EIO`, get one either way.
bool IsWorthRetrying(int code, bool persistent) {
    const bool outOfReach = code == EPERM || code == ENOENT || code == EACCES;
    // A device, a FIFO or a huge file is not read at all, and will not be what a writer leaves in a moment.
    const bool refused = code == ENOTSUP || code == EFBIG;
    return code != kJsonOtherError && !refused && (persistent || !outOfReach);
}

/// Removes what a failed write left, keeping the cause of the failure. Returns false.
bool Discard(CPresetProvider& provider, const std::string& temporary) {
    // Taken before `Remove`, which may overwrite the last error with its own.
    const int code = provider.GetLastError();
    provider.Remove(temporary);
    provider.SetLastError(code == 0 ? EIO : code);
    return false;
}

}  // namespace

bool ReadJSONFile(CPresetProvider& provider, Json& document, const std::string& name) {
    provider.SetLastError(0);
    const auto text = provider.Read(name);
    if (!text) {
        // `WasFileMissing` relies on `ENOENT`, so a file that exists but gave no cause must get
        // another code.
        if (provider.GetLastError() == 0) provider.SetLastError(provider.Exists(name) ? EIO : ENOENT);
        return false;
    }

    JsonParseError error;
    auto parsed = ParseJson(*text, &error);
    if (!parsed) {
        SetParseError(provider, error);
        return false;
    }
    document = std::move(*parsed);
    return true;
}

bool LoadJSONFile(CPresetProvider& provider, Json& document, const std::string& name,
                  const LoadEnvironment& environment) {
    if (ReadJSONFile(provider, document, name)) return true;

    const bool persistent = environment.inContainer || IsTransient(provider.GetLastError());
    // Settled by the first failure and kept for all rounds, whereas `IsWorthRetrying` sees the
    // newest error each time. A syntax error that turns into `EFBIG` thus ends the loop early.
    int retries = persistent ? kPersistentRetries : 1;
    for (auto delay = kFirstRetryDelay; retries-- > 0 && IsWorthRetrying(provider.GetLastError(), persistent);
         delay *= 2) {
        VANTIK_LOG(Warn) << "Loading " << name << ": failed to read file (" << provider.GetLastErrorText()
                         << "), retrying in " << delay.count() << " ms";
        environment.sleep(delay);
        if (ReadJSONFile(provider, document, name)) return true;
    }
    return false;
}

bool SaveJSONFile(CPresetProvider& provider, const Json& value, const std::string& name, bool quiet) {
    provider.SetLastError(0);
    if (provider.IsReadOnly()) return Fail(provider, EROFS);
    if (name.empty()) return Fail(provider, EINVAL);

    // "auth.json" becomes "auth.json.tmp", a form that `CFilePresetProvider` recognises when it
    // restricts the readers.
    const std::string temporary = name + kTemporaryExtension;
    const std::string text = PrintJson(value, JsonStyle::Pretty);
    // No JSON value prints as nothing, so an empty text means that printing failed.
    if (text.empty()) {
        if (!quiet) VANTIK_LOG(Error) << "Failed to save  " << temporary;
        return Fail(provider, EINVAL);
    }
    if (text.size() > kMaxStoredFileBytes) {  // it would not be read again: the old content is the better one
        provider.RefuseFile(EFBIG);
        if (!quiet) VANTIK_LOG(Error) << "Failed to save  " << temporary << ":" << provider.GetLastErrorText();
        return false;
    }
    const auto output = provider.OpenWrite(temporary);
    if (!output) {
        Fail(provider, ENOENT);
        if (!quiet) VANTIK_LOG(Error) << "Failed to save  " << temporary << ":" << provider.GetLastErrorText();
        return Discard(provider, temporary);  // it may have been made before the failure
    }
    *output << text;
    // `Close` must come first, as the content is stored only there. If it fails, the rename is
    // skipped and the file called `name` stays untouched.
    return (output->Close() && provider.Rename(temporary, name)) || Discard(provider, temporary);
}

}  // namespace vantik
