#pragma once

#include "base/json.h"
#include "tools/processconn/conn.h"

namespace vantik::processconn {

/// The server's own connection to its instance, shared by all threads, one request at a time.
class CJsonManager {
public:
    explicit CJsonManager(CConn& conn) : conn_(conn) {}

    /// Opens a new connection. False when the instance cannot be reached.
    bool Connect();
    bool IsConnected();

    /// Throws CConnError, also for an "ERROR" answer.
    Json ProcessRequest(const Json& request, std::chrono::milliseconds timeout = kDefaultTimeout);

    /// The process description, and the bytes of the logo and of the icon. They throw CConnError.
    std::string GetVarsXML();
    std::string GetImage();
    std::string GetIco();

    const std::string& GetName() const { return conn_.Name(); }
    const std::string& LogHeader() const { return conn_.LogHeader(); }

private:
    std::string Exchange(std::string_view line, std::chrono::milliseconds timeout);
    std::string FetchText(std::string_view command, std::string_view what);
    std::string FetchPicture(std::string_view command, std::string_view what);

    CConn& conn_;
    std::mutex mutex_;
    std::unique_ptr<CConnInstance> connection_;
};

}  // namespace vantik::processconn
