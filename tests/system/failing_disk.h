#pragma once

namespace vantik {

/// While it lives, one system call fails with ENOSPC for every temporary file of a storage, in the library too; or
/// every directory fails to open, as one without rights would for another user than root.
class CFailingDisk {
public:
    /// A failing write stores a part first, as on a full disk. Network file systems report it at the sync or the close.
    enum class Call { None, Write, Sync, Close, OpenDirectory };

    explicit CFailingDisk(Call failing);
    ~CFailingDisk();
    CFailingDisk(const CFailingDisk&) = delete;
    CFailingDisk& operator=(const CFailingDisk&) = delete;
};

}  // namespace vantik
