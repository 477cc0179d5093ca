#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vantik {

inline constexpr char kDefaultStateFileName[] = "state.json";
inline constexpr char kAuthFileName[] = "auth.json";
/// Follows the name of a file while its next content is being written.
inline constexpr char kTemporaryExtension[] = ".tmp";

/// No file of the storage is read when it is larger. The largest presets and states, with their undo history, stay
/// far below it; a file that is larger has not been written by an instance, and would fill memory.
inline constexpr size_t kMaxStoredFileBytes = size_t{16} << 20;

/// Error codes for a file that was read but holds no JSON document. Positive codes are `errno` values.
enum JsonFileError : int {
    kJsonOtherError = -10,   ///< several root values, bad encoding, a number too big
    kJsonEmptyFile = -11,    ///< nothing but white space
    kJsonTerminated = -12,   ///< the parser gave up without naming a cause
    kJsonSyntaxError = -13,  ///< may be a file that is still being written
};

/// Tells one content of a file from the next without reading it.
struct FileStamp {
    std::uintmax_t size = 0;  // bytes
    std::filesystem::file_time_type modified{};

    bool operator==(const FileStamp&) const = default;
};

/// Gathers the new content of one file. Nothing is stored unless `Close` is called.
class CStorageOutput : public std::ostringstream {
public:
    /// Stores the whole content; on failure it sets the provider's last error and returns false.
    using Store = std::function<bool(const std::string& content)>;

    explicit CStorageOutput(Store store) : store_(std::move(store)) {}

    /// True once the content is safely stored. Call it once, while the provider lives.
    [[nodiscard]] bool Close() { return good() && store_(str()); }

private:
    Store store_;
};

/// Where presets, the state and the accounts are kept. Files are named without a directory.
/// Nothing throws and nothing locks: one thread at a time.
class CPresetProvider {
public:
    virtual ~CPresetProvider() = default;

    /// Providers do not refuse writes themselves; their users ask first.
    virtual bool IsReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    /// Whether the storage can be used at all.
    virtual bool IsOK() { return true; }
    /// The local directory behind the storage, or empty.
    virtual std::string GetPath() { return {}; }

    virtual bool Exists(const std::string& name) = 0;
    virtual bool Remove(const std::string& name) = 0;
    /// Replaces `to` if it exists.
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    /// The whole content; none on failure.
    virtual std::optional<std::string> Read(const std::string& name) = 0;
    /// Null on failure.
    virtual std::unique_ptr<CStorageOutput> OpenWrite(const std::string& name) = 0;
    /// The names of the files; none when the storage cannot be listed, with the cause as the last error.
    virtual std::optional<std::vector<std::string>> List() = 0;
    /// Size and modification time; none for a missing file, and where the storage cannot tell.
    virtual std::optional<FileStamp> Stamp(const std::string& /*name*/) { return std::nullopt; }

    /// 0, an `errno` value or a `JsonFileError`.
    int GetLastError() const { return lastError_; }
    std::string GetLastErrorText() const;
    /// Without a `text`, that of an `errno` value is the system's.
    void SetLastError(int code, std::string text = {});
    /// For a file that is not read or written at all: EFBIG beyond `kMaxStoredFileBytes`, ENOTSUP for a device, a FIFO,
    /// a socket or a directory. False.
    bool RefuseFile(int code);

    /// After a failed `LoadJSONFile`: true if there is no such file, false if it is unreadable or damaged.
    bool WasFileMissing() const;
    /// After a failed `LoadJSONFile`: true if the file was read whole but held no JSON document (a `JsonFileError`).
    bool WasContentBad() const { return lastError_ < 0; }

private:
    bool readOnly_ = false;
    int lastError_ = 0;
    std::string lastErrorText_;
};

}  // namespace vantik
