#pragma once

#include <atomic>
#include <future>
#include <optional>

#include "server/http/listener.h"
#include "server/site.h"

namespace vantik::server {

/// A side without a port is off; 0 lets the system choose.
struct Ports {
    std::optional<unsigned> http = {};
    std::optional<unsigned> https = {};
};

/// One web server in front of one instance. Thread-safe.
class CWebServer {
public:
    /// Starts what can be started, logs what cannot, and waits up to 3 s for the first pages. The HTTPS side takes its
    /// files from the parameters SSL_CERTIFICATE_PATH and SSL_PRIVATE_PATH.
    CWebServer(Ports ports, std::unique_ptr<processconn::CConn> conn, const SiteConfig& config);
    /// Stops, however long it takes.
    ~CWebServer();

    /// The ports that take connections at this moment.
    Ports Listening() const { return stopping_ ? Ports() : listening_; }

    /// Closes the ports, ends every thread and has unsaved changes saved. False when that is not finished within the
    /// time-out: it then goes on, and the call may be repeated.
    bool Stop(std::chrono::milliseconds timeout);

    const std::string& LogHeader() const { return logHeader_; }

private:
    void StartHttps(unsigned port, const CParameters& parameters);
    void StartHttp(unsigned port);
    http::Service MakeService();
    void StopAndJoin();

    const std::string logHeader_;
    std::unique_ptr<CSite> site_;
    std::unique_ptr<http::CListener> https_;
    std::unique_ptr<http::CListener> http_;
    Ports listening_;

    std::mutex stopMutex_;
    std::atomic<bool> stopping_ = false;
    std::shared_future<void> stopped_;
};

}  // namespace vantik::server
