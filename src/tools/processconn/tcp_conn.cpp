/*
 * Exchanges JSON lines with an instance over a TCP socket. Each exchange first checks that the
 * connection is open and drops leftover input, then sends the request and reads until a line is
 * complete. Both directions wait with the caller's deadline and the shared stop signal. A failure
 * closes the socket for good, so the owner has to open a new connection.
 */
#include "tools/processconn/tcp_conn.h"

#include <sys/socket.h>

#include <array>

#include "base/text.h"
#include "tools/tlog/tlog.h"

namespace vantik::processconn {
namespace {

using platform::Deadline;
using platform::Direction;

class CTcpConnInstance final : public CConnInstance {
public:
    CTcpConnInstance(platform::CFileDescriptor socket, std::shared_ptr<const platform::CStopSignal> closed,
                     std::string_view logHeader)
        : socket_(std::move(socket)), closed_(std::move(closed)), logHeader_(logHeader) {}

    std::string Exchange(std::string_view line, Deadline deadline) override {
        if (!IsOpen()) Fail(Failure::ConnectionClosed);
        Send(Concat(line, "\n"), deadline);
        return ReceiveLine(deadline);
    }

    bool IsOpen() override {
        // Reading is how a close by the other side shows: recv then returns 0. With nothing to
        // read it gives EAGAIN, which counts as open; this needs a non-blocking socket.
        if (socket_ && (closed_->IsRaised() || !ReceiveAvailable())) socket_.Close();
        // Bytes that arrived before the request was sent cannot be its answer. If they stayed,
        // ReceiveLine would return them as such.
        if (!received_.empty()) {
            tlog::Level(Severity::Error, logHeader_, "Unexpected answer without command");
            received_.clear();
        }
        return static_cast<bool>(socket_);
    }

private:
    void Send(std::string_view bytes, Deadline deadline) {
        while (!bytes.empty()) {
            // A timeout is reported as ConnectionClosed too, because the request has not gone out
            // in full.
            if (Wait(Direction::Write, deadline)) Fail(Failure::ConnectionClosed);
            const ssize_t sent = platform::SendSome(socket_.Get(), bytes);
            if (sent < 0 && errno != EAGAIN) Fail(Failure::ConnectionClosed);
            // The socket may take only a part: if 4 of 10 bytes were sent, the loop waits again
            // and goes on with the other 6.
            if (sent > 0) bytes.remove_prefix(static_cast<size_t>(sent));
        }
    }

    /// The instance's answers are as long as its preset list makes them.
    std::string ReceiveLine(Deadline deadline) {
        size_t end = 0;
        for (size_t searched = 0; (end = received_.find('\n', searched)) == std::string::npos;) {
            searched = received_.size();  // so that a long line is looked through once
            if (const auto error = Wait(Direction::Read, deadline)) {
                Fail(error == std::errc::timed_out ? Failure::Timeout : Failure::EndOfStream);
            }
            if (ReceiveAvailable()) continue;
            // At the end of the stream, text without a line end still counts as an answer: the
            // newline added below lets the next search find it.
            if (received_.empty()) Fail(Failure::EndOfStream);
            received_ += '\n';  // the last line needs no end
        }

        // For "ab", a carriage return and a newline, `end` is 3, and the line is cut to "ab" after
        // the carriage return goes.
        std::string line = received_.substr(0, end);
        received_.erase(0, end + 1);
        if (line.ends_with('\r')) line.pop_back();
        return line;
    }

    /// False when the stream has ended.
    bool ReceiveAvailable() {
        std::array<char, 32 * 1024> buffer;
        const ssize_t size = recv(socket_.Get(), buffer.data(), buffer.size(), 0);
        if (size > 0) received_.append(buffer.data(), static_cast<size_t>(size));
        return size > 0 || (size < 0 && errno == EAGAIN);
    }

    std::error_code Wait(Direction direction, Deadline deadline) const {
        return platform::WaitForSocket(socket_.Get(), direction, deadline, *closed_);
    }

    [[noreturn]] void Fail(Failure failure) {
        socket_.Close();
        // Otherwise a later IsOpen would report the rest of a broken answer as unexpected.
        received_.clear();
        throw CConnError(failure);
    }

    platform::CFileDescriptor socket_;
    const std::shared_ptr<const platform::CStopSignal> closed_;
    // Views the string held by the CConn that opened this connection, which therefore has to live
    // longer.
    const std::string_view logHeader_;
    std::string received_;
};

}  // namespace

CTcpConn::CTcpConn(std::string host, unsigned port)
    : CConn(Concat("tcp/", host, "/", std::to_string(port)), ""), host_(std::move(host)), port_(port) {}

std::unique_ptr<CConnInstance> CTcpConn::Open(ClosedSignal closed, Deadline deadline, std::string_view /*party*/) {
    auto socket = platform::ConnectTo(host_, port_, deadline, *closed);
    return std::make_unique<CTcpConnInstance>(std::move(socket), std::move(closed), LogHeader());
}

}  // namespace vantik::processconn
