#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/test_instance.h"
#include "support/web_clients.h"

namespace vantik {

/// An instance with storage, an account, a plug-in, a JSON port and a web server, and all that may happen to it at
/// once.
class CStation {
public:
    /// One round of something that is done over and over on a thread of its own. It throws when an answer is
    /// wrong, since GoogleTest is gone while the process exits.
    using Activity = std::function<void()>;

    explicit CStation(const CTempDirectory& storage);

    /// Audio, clients on every channel, files changed from outside, and other servers and instances that come and go.
    std::vector<Activity> Activities() const;

    const CTestInstance& Instance() const { return instance_; }

private:
    using Channel = std::function<std::string(const std::string& request)>;

    static void Operate(const Channel& ask);
    void PlayAudio() const;
    void OperateAsHost() const;
    void OperateOverJsonPort() const;
    void OperateOverWebSocket() const;
    void OperateOverHttp() const;
    void BrowseOverHttps() const;
    void ChangeFiles() const;
    void RunAnotherServer() const;
    void RunAServerOverTcp() const;
    void RunAMirror() const;

    const CTempDirectory& storage_;
    const Parameters parameters_;
    const CTestInstance instance_;
    const uint16_t jsonPort_ = instance_.JsonPort();
    uint16_t httpPort_ = 0;
    uint16_t httpsPort_ = 0;
};

}  // namespace vantik
