#include <cstdlib>

#include "api/exports/entry.h"
#include "api/process_handle.h"

using namespace vantik;

void vantik_SetMetadata(vantik_Process* process, const char* key, const char* value) {
    Enter(__func__, process, [&] {
        if (!key) return;
        CMetadata& metadata = process->Controller().Metadata();
        value ? metadata.SetMetadata(key, value) : metadata.RemoveMetadata(key);
    });
}

void vantik_SetMetadataMulti(vantik_Process* process, const char* const* pairs) {
    Enter(__func__, process, [&] {
        MetadataChanges changes;
        for (; pairs && *pairs; pairs += 2) changes.emplace(pairs[0], pairs[1]);
        process->Controller().Metadata().SetMetadataMulti(changes);
    });
}

char** vantik_GetMetadataInfos(vantik_Process* process) {
    if (!process) return nullptr;
    return Enter<char**>(__func__, process, nullptr, [&]() -> char** {
        const std::vector<MetadataInfo> infos = process->Controller().Metadata().GetMetadataInfos();
        if (infos.empty()) return nullptr;

        char** const list = new char*[2 * infos.size() + 1]();
        char** next = list;
        for (const auto& [key, description] : infos) {
            *next++ = CopyForHost(key);
            *next++ = CopyForHost(description);
        }
        return list;
    });
}

void vantik_FreeMetadataInfos(vantik_Process* /*process*/, char** infos) {
    for (char** text = infos; text && *text; ++text) std::free(*text);
    delete[] infos;
}
