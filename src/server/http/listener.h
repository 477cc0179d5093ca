#pragma once

#include <future>
#include <list>
#include <memory>
#include <thread>

#include "server/http/certificate_reloader.h"
#include "server/http/protocols.h"

namespace vantik::http {

/// One listening port, with a thread for each of its connections.
class CListener {
public:
    /// Serves HTTP/1.1, or with certificates HTTP/2 and HTTP/1.1 over TLS. Port 0 lets the system choose.
    /// Throws std::system_error when the port cannot be had.
    CListener(unsigned port, Service service, std::unique_ptr<CCertificateReloader> certificates = nullptr);
    /// Stops, and waits for the handlers that are still running.
    ~CListener();

    /// Closes the port and ends each connection once the answer it is working on is sent. Does not wait.
    void RequestStop() { stop_.Raise(); }
    unsigned Port() const { return port_; }

private:
    void AcceptUntilStopped(platform::CFileDescriptor socket);
    void Admit(platform::CFileDescriptor socket);
    void Serve(platform::CFileDescriptor socket);

    const Service service_;
    const std::unique_ptr<CCertificateReloader> certificates_;
    platform::CStopSignal stop_;
    unsigned port_ = 0;
    std::list<std::future<void>> connections_;  ///< destroying one joins its thread
    std::thread acceptor_;
};

}  // namespace vantik::http
