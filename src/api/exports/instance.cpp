#include "api/exports/entry.h"
#include "api/process_exit.h"
#include "api/process_handle.h"

using namespace vantik;

vantik_Process* vantik_InitProcess3(const char* storagePath, vantik_Parameters* parameters, uint32_t framesPerChunk) {
    return Guarded<vantik_Process*>(__func__, nullptr, [&]() -> vantik_Process* {
        if (!parameters) {
            VANTIK_LOG(Fatal) << "vantik_InitProcess called without parameters";
            return nullptr;
        }
        const auto setup = PrepareInstance(storagePath ? storagePath : "", *parameters, framesPerChunk);
        if (!setup) return nullptr;
        PrepareForProcessExit();
        EventLibraryAcquire();
        auto process = std::make_unique<vantik_Process>(*setup);
        return process->Load() ? process.release() : nullptr;
    });
}

vantik_Process* vantik_InitProcess2(const char* storagePath, vantik_Parameters* parameters) {
    return vantik_InitProcess3(storagePath, parameters, kDefaultChunkFrames);
}

vantik_Process* vantik_InitProcess(const char* storagePath) {
    vantik_Parameters* parameters = vantik_NewParameters();
    vantik_Process* process = vantik_InitProcess2(storagePath, parameters);
    vantik_FreeParameters(parameters);
    return process;
}

int vantik_TerminateProcess(vantik_Process* process) {
    return Enter(__func__, process, -1, [&] { return process->Terminate(); });
}

void vantik_ExitProcess(vantik_Process* process) {
    Enter(__func__, process, [&] {
        if (process->Shutdown()) delete process;
    });
}

uint32_t vantik_GetProcessChunkFrames(vantik_Process* process) {
    return IsValid(__func__, process) ? process->Controller().GetFramesPerChunk() : 0;
}

uint32_t vantik_GetEstimatedDelay(vantik_Process* process) {
    return Enter(__func__, process, 0u, [&] { return process->Controller().GetEstimatedDelay(); });
}

void vantik_StartUpdateThread(vantik_Process* process, uint32_t jsonPort) {
    Enter(__func__, process, [&] { process->UpdateThread().Run(static_cast<uint16_t>(jsonPort)); });
}

int vantik_WaitUpdateThreadReady(vantik_Process* process, int milliseconds) {
    if (!process) return -1;
    return Enter(__func__, process, -1,
                 [&] { return process->UpdateThread().WaitReady(std::chrono::milliseconds(milliseconds)) ? 0 : -1; });
}

void vantik_StopUpdateThread(vantik_Process* process) {
    Enter(__func__, process, [&] { process->UpdateThread().Stop(); });
}

void vantik_PresetManager_InformChange(vantik_Process* process, const char* name, uint32_t change) {
    if (!process || !name) return;
    Enter(__func__, process, [&] { process->InformChange(static_cast<WatchEventKind>(change), name); });
}
