#include "server/web_server.h"

#include "tools/tlog/tlog.h"

namespace vantik::server {
namespace {

using namespace std::chrono_literals;

constexpr auto kFirstPagesWait = 3s;
/// Enough for a server with nothing under way, which therefore stops whatever the time-out.
constexpr auto kShortestStopWait = 250ms;

/// One of the two PEM files of the HTTPS side.
struct TlsFile {
    const char* parameter;
    const char* fallback;
    const char* nameInLog;
};

constexpr TlsFile kKeyFile{"SSL_PRIVATE_PATH", "/etc/ssl/certs/server.key", "privatekey.pem"};
constexpr TlsFile kCertificateFile{"SSL_CERTIFICATE_PATH", "/etc/ssl/certs/server.crt", "certificate.pem"};

std::optional<std::string> Locate(const TlsFile& file, const CParameters& parameters, std::string_view logHeader,
                                  unsigned port) {
    std::error_code error;
    for (const std::string& path : {parameters.Get(file.parameter), std::string(file.fallback)}) {
        if (exists(std::filesystem::status(path, error))) return path;
    }
    tlog::Level(Severity::Warn, logHeader, file.nameInLog, " not found, not starting HTTPS server on port ", port, ": ",
                file.fallback, ": ", error.message());
    return std::nullopt;
}

}  // namespace

CWebServer::CWebServer(Ports ports, std::unique_ptr<processconn::CConn> conn, const SiteConfig& config)
    : logHeader_(conn->LogHeader()) {
    if (!conn->IsLocalConnection()) {
        tlog::Level(Severity::Info, logHeader_, "Connecting to process to get authentication rights...");
    }
    site_ = std::make_unique<CSite>(std::move(conn), config);
    if (ports.https) StartHttps(*ports.https, config.parameters);
    if (ports.http) StartHttp(*ports.http);
    site_->WaitForPages(kFirstPagesWait);
}

CWebServer::~CWebServer() {
    if (stopped_.valid()) {
        stopped_.wait();
    } else {
        StopAndJoin();
    }
}

bool CWebServer::Stop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(stopMutex_);
    if (!stopped_.valid()) stopped_ = std::async(std::launch::async, &CWebServer::StopAndJoin, this);
    stopping_ = true;
    const std::shared_future<void> stopped = stopped_;
    lock.unlock();
    return stopped.wait_for(std::max(timeout, kShortestStopWait)) == std::future_status::ready;
}

void CWebServer::StartHttps(unsigned port, const CParameters& parameters) {
    const auto key = Locate(kKeyFile, parameters, logHeader_, port);
    const auto certificate = key ? Locate(kCertificateFile, parameters, logHeader_, port) : std::nullopt;
    if (!certificate) return;
    try {
        auto certificates = std::make_unique<http::CCertificateReloader>(*certificate, *key, logHeader_);
        https_ = std::make_unique<http::CListener>(port, MakeService(), std::move(certificates));
        listening_.https = https_->Port();
        tlog::Level(Severity::Info, logHeader_, "Secure Server running at https://127.0.0.1:", https_->Port(), "/");
    } catch (const std::system_error& error) {
        tlog::Level(Severity::Warn, logHeader_, "HTTPS server listening to ", port, " failed: ", error.what());
    } catch (const std::runtime_error& error) {
        tlog::Level(Severity::Warn, logHeader_, error.what());
    }
}

void CWebServer::StartHttp(unsigned port) {
    try {
        http_ = std::make_unique<http::CListener>(port, MakeService());
        listening_.http = http_->Port();
        tlog::Level(Severity::Info, logHeader_, "Server running at http://127.0.0.1:", http_->Port(), "/");
    } catch (const std::system_error& error) {
        tlog::Level(Severity::Warn, logHeader_, "HTTP server listening to ", port, " failed: ", error.what());
    }
}

http::Service CWebServer::MakeService() {
    return {.handler = std::bind_front(&CSite::Handle, site_.get()), .logHeader = logHeader_};
}

void CWebServer::StopAndJoin() {
    if (https_) https_->RequestStop();
    if (http_) http_->RequestStop();
    site_->Disconnect();

    if (std::exchange(https_, nullptr)) {
        tlog::Level(Severity::Info, logHeader_, "Stopped Secure Server at https://127.0.0.1:", *listening_.https, "/");
    }
    if (std::exchange(http_, nullptr)) {
        tlog::Level(Severity::Info, logHeader_, "Stopped Server running at http://127.0.0.1:", *listening_.http, "/");
    }
    site_.reset();
}

}  // namespace vantik::server
