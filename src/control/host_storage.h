#pragma once

#include "vantik/vantik.h"

namespace vantik {

/// What a host registers with `vantik_SetPresetManager`. Any callback may be null.
struct HostStorage {
    vantik_StorageRead read;
    vantik_StorageReserved reserved;  ///< only handed on to plug-ins
    vantik_StorageWrite write;
    vantik_StorageExists exists;
    vantik_StorageList list;
    vantik_StorageFreeList freeList;
    vantik_StorageRemove remove;
    vantik_StorageRename rename;
    bool readOnly;
    void* user;
};

}  // namespace vantik
