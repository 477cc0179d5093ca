#include <cstdlib>
#include <memory>

#include "api/exports/entry.h"
#include "api/parameter_set.h"

using namespace vantik;

vantik_Parameters* vantik_NewParameters() {
    EnsureLogger();
    return Guarded<vantik_Parameters*>(__func__, nullptr, [] {
        auto parameters = std::make_unique<vantik_Parameters>();
        for (const char* key : {"SETUP_USER", "SETUP_SECRET", "ADMIN_USER", "ADMIN_SECRET", "TARVEX_PLUGINS"}) {
            parameters->values.SetDefault(key, "");
        }
        parameters->values.SetDefault("SSL_CERTIFICATE_PATH", "certificate.pem");
        parameters->values.SetDefault("SSL_PRIVATE_PATH", "privatekey.pem");
        return parameters.release();
    });
}

void vantik_FreeParameters(vantik_Parameters* parameters) {
    delete parameters;
}

void vantik_SetParameter(vantik_Parameters* parameters, const char* key, const char* value) {
    if (parameters && key && value) Guarded(__func__, [&] { parameters->values.Set(key, value); });
}

char* vantik_GetParameter(vantik_Parameters* parameters, const char* key) {
    if (!parameters || !key) return nullptr;
    return Guarded<char*>(__func__, nullptr, [&] { return CopyForHost(parameters->values.Get(key)); });
}

void vantik_FreeParameterValue(char* value) {
    std::free(value);
}

void vantik_SetPresetManager(vantik_Parameters* parameters, vantik_StorageRead read, vantik_StorageReserved reserved,
                             vantik_StorageWrite write, vantik_StorageExists exists, vantik_StorageList list,
                             vantik_StorageFreeList freeList, vantik_StorageRemove remove, vantik_StorageRename rename,
                             int readOnly, void* user) {
    if (!parameters) return;
    parameters->storage = {read, reserved, write, exists, list, freeList, remove, rename, readOnly != 0, user};
}
