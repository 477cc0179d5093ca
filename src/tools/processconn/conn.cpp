/*
 * Hands out connections that share one stop signal, and gives each kind of failure its text.
 * Connect takes the current signal under the mutex and passes it to the subclass's Open, while
 * CloseAll and Shutdown raise it.
 */
#include "tools/processconn/conn.h"

namespace vantik::processconn {
namespace {

const char* Describe(Failure failure) {
    switch (failure) {
        case Failure::ConnectionClosed:
            return "Connection closed";
        case Failure::Timeout:
            return "Timeout";
        case Failure::EndOfStream:
            return "End of stream";
        case Failure::ServerError:
            return "Server returned Error";
        case Failure::JsonParsing:
            break;
    }
    return "JSON Parsing Error";
}

}  // namespace

CConnError::CConnError(Failure failure) : std::runtime_error(Describe(failure)), failure_(failure) {}

std::unique_ptr<CConnInstance> CConn::Connect(std::string_view party) {
    std::unique_lock lock(mutex_);
    if (isShutDown_) throw CConnError(Failure::ConnectionClosed);
    if (!closed_) closed_ = std::make_shared<platform::CStopSignal>();
    ClosedSignal closed = closed_;
    // Opening can take up to the timeout, so it runs without the mutex. A CloseAll made meanwhile
    // still reaches this attempt through its copy of the signal.
    lock.unlock();
    return Open(std::move(closed), platform::After(kDefaultTimeout), party);
}

void CConn::CloseAll() {
    const std::lock_guard lock(mutex_);
    // The move leaves closed_ null, so the next Connect makes a fresh signal instead of one
    // already raised.
    if (const auto closed = std::move(closed_)) closed->Raise();
}

void CConn::Shutdown() {
    const std::lock_guard lock(mutex_);
    isShutDown_ = true;
    if (closed_) closed_->Raise();
}

}  // namespace vantik::processconn
