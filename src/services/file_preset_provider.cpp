/*
 * Keeps each stored file as a plain file in the directory `root_`, which the constructor settles
 * once. Most operations turn the name into a path with `Resolve`, do their work through calls that
 * report an `error_code`, and pass the outcome through `Succeeded`, which leaves the cause as the
 * last error. `Exists` and `Stamp` check the name themselves and leave the last error alone.
 * Writing takes two steps: `OpenWrite` opens the file, and the output's `Close` stores the
 * content.
 */
#include "services/file_preset_provider.h"

#include <cerrno>

#include "base/log.h"
#include "platform/files.h"

namespace vantik {
namespace {

namespace fs = std::filesystem;

// A path that cannot be examined, for instance for lack of permission, counts as absent.
bool PathExists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// With only `/data/state/state.json` present, `/data` becomes `/data/state`. If both places or
// neither hold a state file, `path` itself wins.
fs::path ChooseRoot(const fs::path& path) {
    const fs::path nested = path / "state";
    const bool onlyNested = !PathExists(path / kDefaultStateFileName) && PathExists(nested / kDefaultStateFileName);
    return onlyNested ? nested : path;
}

// A NUL has to be refused because system calls end a path there: "a\0b" would reach the file "a".
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

/// The accounts file, or the temporary file that becomes it.
bool HoldsAccounts(const fs::path& name) {
    // "auth.json.tmp" has the stem "auth.json" and the extension ".tmp". It must match too, since
    // a rename keeps the permissions that the temporary file was created with.
    return name == kAuthFileName || (name.stem() == kAuthFileName && name.extension() == kTemporaryExtension);
}

}  // namespace

CFilePresetProvider::CFilePresetProvider(const std::string& path) : root_(ChooseRoot(path)) {
    if (!PathExists(root_)) {
        VANTIK_LOG(Error) << "State directory " << root_.string() << " does not exists, can not start";
    }
    std::error_code ignored;
    root_ = fs::absolute(root_, ignored);  // the host may change its working directory
    // Sets `found_` now, because `IsReadOnly` is const and never looks at the disk itself.
    IsOK();
}

bool CFilePresetProvider::IsReadOnly() const {
    return CPresetProvider::IsReadOnly() || !found_;
}

// Once `found_` is true the disk is not asked again, so a directory that disappears later shows up
// only as failures of the single operations.
bool CFilePresetProvider::IsOK() {
    std::error_code ignored;
    found_ = found_ || fs::is_directory(root_, ignored);
    return found_;
}

std::string CFilePresetProvider::GetPath() {
    return IsOK() ? root_.string() : std::string();
}

bool CFilePresetProvider::Exists(const std::string& name) {
    return IsPlainName(name) && PathExists(root_ / name);
}

bool CFilePresetProvider::Remove(const std::string& name) {
    const auto path = Resolve(name);
    if (!path) return false;
    std::error_code error;
    // The return value of `remove` is false for a missing file, which is no error here, so only
    // `error` decides.
    fs::remove(*path, error);
    return Succeeded(error);
}

bool CFilePresetProvider::Rename(const std::string& from, const std::string& to) {
    const auto source = Resolve(from);
    const auto target = Resolve(to);
    if (!source || !target) return false;
    std::error_code error;
    fs::rename(*source, *target, error);
    if (error) {
        VANTIK_LOG(Error) << "Rename " << source->string() << " to " << target->string() << " failed: " << error.value()
                          << ": " << error.message();
    } else {
        // A rename changes the directory rather than the file, so it is the directory that is
        // synced. The result still depends on the rename alone.
        platform::SyncDirectory(root_);
    }
    return Succeeded(error);
}

std::optional<std::string> CFilePresetProvider::Read(const std::string& name) {
    const auto path = Resolve(name);
    if (!path) return std::nullopt;
    std::string content;
    const std::error_code error = platform::ReadWholeFile(*path, content, kMaxStoredFileBytes);
    // These two go through `RefuseFile` so that the last error carries its own text instead of the
    // system's.
    if (error == std::errc::not_supported || error == std::errc::file_too_large) {
        RefuseFile(error.value());
        return std::nullopt;
    }
    if (!Succeeded(error)) return std::nullopt;
    return content;
}

std::unique_ptr<CStorageOutput> CFilePresetProvider::OpenWrite(const std::string& name) {
    const auto path = Resolve(name);
    const auto readers = HoldsAccounts(name) ? platform::FileReaders::OwnerOnly : platform::FileReaders::Default;
    const auto file = std::make_shared<platform::COutputFile>();
    if (!path || !Succeeded(file->Open(*path, readers))) return nullptr;
    // `std::function` needs a copyable callable, so the file is held by a shared pointer, which
    // keeps it alive as long as the output. The callable also captures `this`: the provider must
    // outlive the output.
    return std::make_unique<CStorageOutput>(
        [this, file](const std::string& content) { return Succeeded(file->WriteAndClose(content)); });
}

std::optional<std::vector<std::string>> CFilePresetProvider::List() {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(root_, error), end; !error && entry != end; entry.increment(error)) {
        // Links are followed: a link to a regular file is listed, a dangling one is not.
        const bool isFile = entry->is_regular_file(error);
        if (error == std::errc::no_such_file_or_directory) error.clear();  // gone since it was listed
        if (isFile) names.push_back(entry->path().filename().string());
    }
    // A directory that can be listed only in part must not pass for one that holds less.
    if (!Succeeded(error)) return std::nullopt;
    return names;
}

std::optional<FileStamp> CFilePresetProvider::Stamp(const std::string& name) {
    if (!IsPlainName(name)) return std::nullopt;
    const fs::path path = root_ / name;
    std::error_code error;
    FileStamp stamp{.size = fs::file_size(path, error)};
    // Asked only if the size was found, as a success here would clear the earlier error.
    if (!error) stamp.modified = fs::last_write_time(path, error);
    return error ? std::nullopt : std::optional(stamp);
}

// Checks the name only; the file need not exist.
std::optional<fs::path> CFilePresetProvider::Resolve(const std::string& name) {
    if (!IsPlainName(name)) {
        SetLastError(EINVAL);
        return std::nullopt;
    }
    return root_ / name;
}

// A success does not reset an earlier last error. Callers that need to tell the two apart set it
// to 0 beforehand, as `ReadJSONFile` does.
bool CFilePresetProvider::Succeeded(std::error_code error) {
    if (error) SetLastError(error.value());
    return !error;
}

}  // namespace vantik
