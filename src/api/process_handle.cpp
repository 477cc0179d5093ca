#include "api/process_handle.h"

#include "base/log.h"

namespace vantik {
namespace {

constexpr std::chrono::seconds kStopTimeout{3};

}  // namespace

CProcessHandle::CProcessHandle(const InstanceSetup& setup)
    : parameters_(setup.parameters),
      logHeader_(ThreadLogHeader()),
      controller_(parameters_.values, setup.framesPerChunk, setup.fileMode, setup.provider),
      updateThread_(controller_),
      queue_(setup.framesPerChunk, [this](float* chunk) { controller_.ProcessAudio(chunk, chunk); }) {}

bool CProcessHandle::Load() {
    if (!controller_.InsertPlugins(parameters_.values, parameters_.storage)) {
        VANTIK_LOG(Fatal) << "Can not init process with plugins";
        return false;
    }
    controller_.InitProcess3Hook();
    return true;
}

bool CProcessHandle::SaveState() {
    return updateThread_.IsRunning() && updateThread_.Context().SaveStateOnUpdateThread();
}

void CProcessHandle::InformChange(WatchEventKind kind, const std::string& name) {
    if (!parameters_.storage) return;
    const auto follow = [&] { controller_.OnFileChanged(kind, name); };
    if (updateThread_.Context().PostAndWait("OnFileChanged_Async", follow) == PostResult::NotRunning) {
        VANTIK_LOG(Warn) << "Change of " << name << " ignored, the update thread is not running";
    }
}

int CProcessHandle::Terminate() {
    terminated_ = true;
    return controller_.Plugins().Exit();
}

bool CProcessHandle::Shutdown() {
    const bool serversStopped = StopWebServersOf(this, kStopTimeout);
    if (!terminated_) Terminate();
    controller_.PrintStatistics();

    // The model is the update thread's for as long as that lives; only afterwards may this thread save it.
    const auto save = [&] { controller_.SaveState(); };
    const bool saved = updateThread_.Context().PostAndWait("SaveState", save) == PostResult::Done;
    updateThread_.Stop();
    if (!updateThread_.WaitStopped(kStopTimeout)) {
        VANTIK_LOG(Error) << "vantik_ExitProcess timeout waiting thread stopped";
        return false;
    }
    if (!saved) save();
    return serversStopped;
}

}  // namespace vantik
