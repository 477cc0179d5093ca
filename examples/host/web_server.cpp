/*
 * Ties a web server's lifetime to an object: construction succeeds only if each requested side
 * listens, and destruction stops the server.
 */
#include "web_server.h"

#include <iostream>
#include <stdexcept>

namespace {

constexpr int kStopTimeoutMs = 6000;  // a request may wait 5 s for the instance

}  // namespace

CWebServer::CWebServer(const Options& options, vantik_Process* process)
    : id_(vantik_Webserver(options.httpPort, options.httpsPort, process)) {
    const int wanted =
        (options.httpPort ? VANTIK_WEBSERVER_HTTP : 0) | (options.httpsPort ? VANTIK_WEBSERVER_HTTPS : 0);
    // With both ports set but only HTTP listening, 1 differs from 3.
    if (vantik_Webserver_Status(id_) != wanted) {
        // A throwing constructor skips the destructor, so the server must be stopped here.
        vantik_Webserver_Stop(id_, kStopTimeoutMs);
        throw std::runtime_error("cannot start the web server");
    }
    if (options.httpPort) std::cerr << "Control surface: http://localhost:" << options.httpPort << "/\n";
    if (options.httpsPort) std::cerr << "Control surface: https://localhost:" << options.httpsPort << "/\n";
}

CWebServer::~CWebServer() {
    vantik_Webserver_Stop(id_, kStopTimeoutMs);
}
