#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/save_schedule.h"
#include "services/event_service.h"
#include "services/json_controller.h"
#include "services/json_server.h"

namespace vantik {

struct UpdateThreadOptions {
    SaveTiming saveTiming{};  ///< when a change is written to the state file, and a failed write tried again
    CSaveSchedule::Now clock = CSaveSchedule::Clock::now;
    std::chrono::milliseconds postTimeout = kPostTimeout;
    InterfaceFilter interfaces{};
};

/// What an instance's update thread runs on: the event service, the JSON port and the delayed state save. Other
/// threads hand their work to the update thread here.
///
/// Every save made through it that fails is tried again, with growing pauses, until one succeeds.
class CUpdateThreadContext {
public:
    explicit CUpdateThreadContext(CJsonController& controller, UpdateThreadOptions options = {});

    // On the update thread, in this order.

    /// 0 means no JSON port.
    void SetJsonPort(uint16_t port) { jsonPort_ = port; }
    /// Starts the event service and the JSON port. `StopNetwork` must follow even if it fails.
    bool StartNetwork();
    /// Runs the loop while references are held; posted tasks that wait are served even if none is.
    void RunLoop();
    /// Closes the JSON port and makes a delayed save now.
    void StopJsonServer();
    /// Has the state saved a while after this, together with other changes. Does nothing outside `StartNetwork` ..
    /// `StopNetwork`.
    void RequestSave();
    /// Also drops the event service. Threads that still wait for a posted task return at once.
    void StopNetwork();

    // On any thread. Outside `StartNetwork` .. `StopNetwork` these do nothing and return at once.

    bool IsRunning() const { return GetEventService() != nullptr; }
    std::shared_ptr<CEventService> GetEventService() const;
    void AddRef();
    void Release(int exitCode);
    int GetExitCode() const;

    /// Runs `task` on the update thread and waits. Logs `name` + " timeout" if the task had to be withdrawn.
    /// The tasks of each `party` take turns with those of the others.
    PostResult PostAndWait(std::string_view name, const std::function<void()>& task, std::string_view party = {});
    /// The answer is empty after a time-out, and the "Client dead" error when the update thread does not run.
    JsonAnswer ProcessJsonOnUpdateThread(CJsonConversation& conversation, std::string_view request,
                                         std::string_view party = {});
    bool SaveStateOnUpdateThread();

private:
    /// Saves, and plans the next save.
    bool SaveNow();
    void ArmSaveTimer();

    CJsonController& controller_;
    const UpdateThreadOptions options_;
    uint16_t jsonPort_ = 0;

    mutable std::mutex serviceMutex_;
    std::shared_ptr<CEventService> service_;
    CSaveSchedule saveSchedule_;  // update thread
    std::unique_ptr<CEventTimer> saveTimer_;
    std::unique_ptr<CJsonServer> jsonServer_;
};

}  // namespace vantik
