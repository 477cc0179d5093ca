#include <cstdlib>

#include "api/exports/entry.h"
#include "api/process_exit.h"
#include "api/web_source.h"

using namespace vantik;

namespace {

constexpr int64_t kNoServer = -1;

}  // namespace

int64_t vantik_Webserver(uint32_t httpPort, uint32_t httpsPort, vantik_Process* process) {
    return Visit(__func__, process, kNoServer,
                 [&] { return StartWebServer(httpPort, httpsPort, MakeWebSource(*process), process->Parameters()); });
}

int64_t vantik_Webserver_tcp2(uint32_t httpPort, uint32_t httpsPort, const char* host, uint32_t jsonPort,
                              vantik_Parameters* parameters) {
    return Guarded(__func__, kNoServer, [&] {
        EnsureLogger();
        PrepareForProcessExit();
        return StartWebServer(httpPort, httpsPort, host ? host : "", jsonPort,
                              parameters ? parameters->values : CParameters());
    });
}

int64_t vantik_Webserver_tcp(uint32_t httpPort, uint32_t httpsPort, const char* host, uint32_t jsonPort) {
    vantik_Parameters* parameters = vantik_NewParameters();
    const int64_t id = vantik_Webserver_tcp2(httpPort, httpsPort, host, jsonPort, parameters);
    vantik_FreeParameters(parameters);
    return id;
}

int vantik_Webserver_Stop(int64_t id, int32_t milliseconds) {
    return Guarded(__func__, -1, [&] { return StopWebServer(id, std::chrono::milliseconds(milliseconds)) ? 0 : -1; });
}

int vantik_Webserver_Status(int64_t id) {
    return Guarded(__func__, 0, [&] {
        const WebServerStatus status = GetWebServerStatus(id);
        return (status.http ? VANTIK_WEBSERVER_HTTP : 0) | (status.https ? VANTIK_WEBSERVER_HTTPS : 0);
    });
}

void vantik_Webserver_SetAppHealth(vantik_Process* process, int32_t status, const char* contentType, const char* body) {
    if (!IsValid(__func__, process)) return;
    Guarded(__func__, [&] { process->Health().Set({status, contentType ? contentType : "", body ? body : ""}); });
}

void vantik_Webserver_GetAppHealth(vantik_Process* process, int32_t* status, char** contentType, char** body) {
    if (!IsValid(__func__, process)) return;
    const auto health = process->Health().Get();
    if (status) *status = health->status;
    if (contentType) *contentType = CopyForHost(health->contentType);
    if (body) *body = CopyForHost(health->body);
}

void vantik_Webserver_FreeString(char* text) {
    std::free(text);
}
