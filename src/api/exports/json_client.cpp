#include <cstdlib>

#include "api/exports/entry.h"
#include "api/process_handle.h"

using namespace vantik;

struct vantik_Client {
    CProcessHandle& process;
    std::unique_ptr<CJsonConversation> conversation;
};

vantik_Client* vantik_NewClient(vantik_Process* process) {
    return Visit<vantik_Client*>(__func__, process, nullptr, [&] {
        return new vantik_Client{*process, process->Controller().NewConversation()};
    });
}

void vantik_DeleteClient(vantik_Client* client) {
    Guarded(__func__, [&] {
        if (!client) VANTIK_LOG(Error) << "vantik_DeleteClient without client";
        delete client;
    });
}

char* vantik_ProcessJson(vantik_Client* client, const char* request, uint32_t* changed) {
    if (changed) *changed = 0;
    return Guarded<char*>(__func__, nullptr, [&]() -> char* {
        if (!client || !request) {
            VANTIK_LOG(Error) << "vantik_ProcessJson without " << (client ? "request" : "client");
            return nullptr;
        }
        const CScopedLogHeader header(client->process.LogHeader());
        const JsonAnswer answer =
            client->process.UpdateThread().Context().ProcessJsonOnUpdateThread(*client->conversation, request);
        if (changed) *changed = answer.changed;
        return CopyForHost(answer.text);
    });
}

void vantik_FreeJsonAnswer(char* answer) {
    std::free(answer);
}

int vantik_SaveState(vantik_Process* process) {
    return Visit(__func__, process, process ? -1 : 1, [&] { return process->SaveState() ? 0 : -1; });
}
