#pragma once

#include <condition_variable>
#include <optional>
#include <thread>

#include "tools/processconn/conn.h"
#include "tools/processconn/local_instance.h"

namespace vantik::processconn {

/// Reaches an instance in this library, and saves its state a while after the last change made on any connection.
class CDirectConn final : public CConn {
public:
    CDirectConn(std::unique_ptr<CLocalInstance> instance, std::string logHeader,
                std::chrono::milliseconds saveDelay = std::chrono::seconds(5));
    /// A save that is still due is made at once.
    ~CDirectConn() override;

    bool IsLocalConnection() const override { return true; }

private:
    class CClient;

    std::unique_ptr<CConnInstance> Open(ClosedSignal closed, platform::Deadline deadline,
                                        std::string_view party) override;
    void RequestSave();
    void SaveWhenDue();
    void Save();

    const std::unique_ptr<CLocalInstance> instance_;
    const std::chrono::milliseconds saveDelay_;

    std::mutex saveMutex_;
    std::condition_variable wakeSaver_;
    std::optional<platform::Deadline> saveDue_;
    bool ending_ = false;
    std::thread saver_;
};

}  // namespace vantik::processconn
