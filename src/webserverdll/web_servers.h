#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/parameters.h"
#include "tools/processconn/local_instance.h"

// The running web servers of the process, as the C interface knows them: by id. Any thread may call these.
// A port of 0 leaves that side off. A start returns once the first pages exist, or after 3 s.

namespace vantik {

/// Counted from 0 and never used twice.
using WebServerId = int64_t;

/// How the host says it is doing; "/apphealth" passes it on.
struct AppHealth {
    int status = 200;
    std::string contentType = "text/plain; charset=UTF-8";
    std::string body = "OK";
};

struct LocalWebSource {
    const void* owner;  ///< names the instance to StopWebServersOf
    std::unique_ptr<processconn::CLocalInstance> instance;
    std::function<AppHealth()> health;
    std::string logHeader;
};

struct WebServerStatus {
    bool http = false;
    bool https = false;
};

/// Serves an instance of this library, which must outlive the server.
WebServerId StartWebServer(unsigned httpPort, unsigned httpsPort, LocalWebSource source, const CParameters& parameters);

/// Serves the instance behind a JSON port, whenever it is there.
WebServerId StartWebServer(unsigned httpPort, unsigned httpsPort, std::string host, unsigned jsonPort,
                           const CParameters& parameters);

/// True when the server has ended and its id is gone. After a time-out the id stays, for another try.
bool StopWebServer(WebServerId id, std::chrono::milliseconds timeout);

/// Stops the servers that a host has left running on an instance. False when one of them still uses it.
bool StopWebServersOf(const void* owner, std::chrono::milliseconds timeout);

/// Which sides listen; neither for an unknown id.
WebServerStatus GetWebServerStatus(WebServerId id);

}  // namespace vantik
