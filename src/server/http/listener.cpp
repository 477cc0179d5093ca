/*
 * Accepts connections on one thread and serves each on a thread of its own, over TLS if there are
 * certificates, and over HTTP/2 or HTTP/1.1 as negotiated. Both kinds of thread watch the same
 * stop signal.
 */
#include "server/http/listener.h"

#include "tools/tlog/tlog.h"

namespace vantik::http {
namespace {

using namespace std::chrono_literals;

constexpr auto kReapInterval = 5s;
constexpr auto kPauseAfterFailedAccept = 20ms;

}  // namespace

CListener::CListener(unsigned port, Service service, std::unique_ptr<CCertificateReloader> certificates)
    : service_(std::move(service)), certificates_(std::move(certificates)) {
    platform::CFileDescriptor socket = platform::ListenOnPort(port);
    port_ = platform::LocalPort(socket.Get());
    // Started last, since the thread uses the members set above.
    acceptor_ = std::thread(&CListener::AcceptUntilStopped, this, std::move(socket));
}

// The acceptor must end before the list is cleared, as it adds to it. Clearing then waits for each
// connection, because a future from std::async blocks in its destructor until its thread is done.
CListener::~CListener() {
    RequestStop();
    acceptor_.join();
    connections_.clear();
}

void CListener::AcceptUntilStopped(platform::CFileDescriptor socket) {
    platform::BlockSignalsOnThisThread();  // the connections' threads inherit the mask
    while (!stop_.IsRaised()) {
        const auto idle =
            platform::WaitForSocket(socket.Get(), platform::Direction::Read, platform::After(kReapInterval), stop_);
        // Runs after every wait, so finished connections free their places before the next is
        // admitted.
        connections_.remove_if([](const auto& thread) { return thread.wait_for(0s) == std::future_status::ready; });
        if (idle) continue;
        if (auto connection = platform::AcceptConnection(socket.Get())) {
            Admit(std::move(connection));
        } else {
            // A connection that could not be accepted may keep the socket readable, and the loop
            // would spin without a pause.
            stop_.Sleep(kPauseAfterFailedAccept);
        }
    }
}

void CListener::Admit(platform::CFileDescriptor socket) {
    if (connections_.size() >= service_.maxConnections) {
        tlog::Level(Severity::Verb, service_.logHeader, "Too many connections on port ", port_);
        return;
    }
    try {
        // Throws when no thread can be started; uncaught on the acceptor's thread, that would end
        // the process.
        connections_.push_back(std::async(std::launch::async, &CListener::Serve, this, std::move(socket)));
    } catch (const std::exception& error) {
        tlog::Level(Severity::Error, service_.logHeader,
                    certificates_ ? "HTTPS server ServeTLS: " : "HTTP server Serve: ", error.what());
    }
}

// Exceptions are logged here because nobody asks the future for its result.
void CListener::Serve(platform::CFileDescriptor socket) {
    try {
        CStream stream(std::move(socket), stop_);
        // The context is fetched for each connection, so renewed files take effect without a
        // restart.
        if (certificates_ && !stream.StartTls(*certificates_->Current(), platform::After(service_.patience))) return;
        if (stream.NegotiatedHttp2()) {
            ServeHttp2(stream, service_);
        } else {
            ServeHttp1(stream, service_);
        }
        stream.Finish();
    } catch (const std::exception& error) {
        tlog::Level(Severity::Error, service_.logHeader, "Connection failed: ", error.what());
    }
}

}  // namespace vantik::http
