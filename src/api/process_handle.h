#pragma once

#include <string>

#include "api/instance_setup.h"
#include "api/packet_queue.h"
#include "api/update_thread.h"
#include "control/controller.h"
#include "server/snapshot.h"
#include "webserverdll/web_servers.h"

namespace vantik {

/// One instance: what stands behind a host's handle.
class CProcessHandle {
public:
    /// The calling thread's log header becomes the instance's.
    explicit CProcessHandle(const InstanceSetup& setup);

    /// Loads the plug-ins and the state. False, and logged, when the instance is of no use.
    bool Load();

    const std::string& LogHeader() const { return logHeader_; }
    const CParameters& Parameters() const { return parameters_.values; }
    server::CSnapshot<AppHealth>& Health() { return health_; }
    CSkyvaneProcessing& Controller() { return controller_; }
    CUpdateThread& UpdateThread() { return updateThread_; }
    CAudioPacketQueue& Queue() { return queue_; }
    float* InputBuffer() { return input_.data(); }
    float* OutputBuffer() { return output_.data(); }

    /// Has the update thread write the state, and waits for it.
    bool SaveState();

    /// Has the update thread follow a change in the host's storage, and waits for it.
    void InformChange(WatchEventKind kind, const std::string& name);

    /// Asks the plug-ins to finish their work. The first negative result, or 0.
    int Terminate();

    /// Saves and stops. False when the update thread or a web server is still at work, so that the instance must not be
    /// freed.
    bool Shutdown();

private:
    const CParameterSet parameters_;
    const std::string logHeader_;
    server::CSnapshot<AppHealth> health_;
    CSkyvaneProcessing controller_;
    CUpdateThread updateThread_;
    CAudioPacketQueue queue_;
    ChunkBuffer input_{};
    ChunkBuffer output_{};
    bool terminated_ = false;
};

}  // namespace vantik

struct vantik_Process final : vantik::CProcessHandle {
    using CProcessHandle::CProcessHandle;
};
