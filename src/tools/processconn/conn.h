#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/tcp.h"

/// The web server's road to a processing instance: one JSON document for each line, one answer for each request.
namespace vantik::processconn {

inline constexpr std::chrono::seconds kDefaultTimeout{5};

enum class Failure {
    ConnectionClosed,  ///< the request was not sent
    Timeout,
    EndOfStream,
    ServerError,
    JsonParsing,
};

class CConnError : public std::runtime_error {
public:
    explicit CConnError(Failure failure);
    Failure Kind() const { return failure_; }

private:
    Failure failure_;
};

/// One JSON client of the instance, with its own reference for `change`. One thread uses it at a time.
class CConnInstance {
public:
    virtual ~CConnInstance() = default;

    /// Sends one line and returns the answer, whatever its size; neither has a line end. Throws CConnError, and is
    /// closed from then on, so that a late answer is never taken for the next one.
    virtual std::string Exchange(std::string_view line, platform::Deadline deadline) = 0;

    /// False once either side has closed it. Does not block.
    virtual bool IsOpen() = 0;
};

/// Opens connections to one instance, and outlives them. Thread-safe.
class CConn {
public:
    CConn(std::string name, std::string logHeader) : name_(std::move(name)), logHeader_(std::move(logHeader)) {}
    virtual ~CConn() = default;

    /// Throws std::runtime_error. In this library, the requests of one `party` take turns with those of others;
    /// over TCP each connection is a party of its own.
    std::unique_ptr<CConnInstance> Connect(std::string_view party = {});
    /// Closes the connections opened so far.
    void CloseAll();
    /// Closes all connections and refuses new ones.
    void Shutdown();

    virtual bool IsLocalConnection() const = 0;
    const std::string& Name() const { return name_; }
    const std::string& LogHeader() const { return logHeader_; }

protected:
    using ClosedSignal = std::shared_ptr<const platform::CStopSignal>;

private:
    /// The new connection is closed when the signal is raised.
    virtual std::unique_ptr<CConnInstance> Open(ClosedSignal closed, platform::Deadline deadline,
                                                std::string_view party) = 0;

    const std::string name_;
    const std::string logHeader_;

    std::mutex mutex_;
    std::shared_ptr<platform::CStopSignal> closed_;  ///< shared by the connections opened since the last CloseAll
    bool isShutDown_ = false;
};

}  // namespace vantik::processconn
