#pragma once

#include <condition_variable>
#include <optional>
#include <thread>

#include "base/save_schedule.h"
#include "tools/processconn/conn.h"
#include "tools/processconn/local_instance.h"

namespace vantik::processconn {

/// Reaches an instance in this library, and saves its state a while after the last change made on any connection, or
/// a while after the first unsaved one when changes keep coming. A save that fails is the instance's to try again.
class CDirectConn final : public CConn {
public:
    CDirectConn(std::unique_ptr<CLocalInstance> instance, std::string logHeader, SaveTiming saveTiming = {},
                CSaveSchedule::Now clock = CSaveSchedule::Clock::now);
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

    std::mutex saveMutex_;
    std::condition_variable wakeSaver_;
    CSaveSchedule saveSchedule_;  // under `saveMutex_`
    bool ending_ = false;
    std::thread saver_;
};

}  // namespace vantik::processconn
