#include "services/update_thread_context.h"

#include <utility>

#include "base/log.h"

namespace vantik {

CUpdateThreadContext::CUpdateThreadContext(CJsonController& controller, UpdateThreadOptions options)
    : controller_(controller), options_(std::move(options)), saveSchedule_(options_.saveTiming, options_.clock) {}

bool CUpdateThreadContext::StartNetwork() {
    if (IsRunning()) return true;
    const auto service = std::make_shared<CEventService>();
    if (!service->Start()) return false;
    saveTimer_ = service->NewTimer([this] { SaveNow(); }, false);
    if (jsonPort_ != 0) {
        jsonServer_ = std::make_unique<CJsonServer>(
            *service, controller_, [this] { RequestSave(); }, options_.interfaces);
    }
    {
        const std::lock_guard lock(serviceMutex_);
        service_ = service;
    }
    if (jsonServer_ && !jsonServer_->Listen(jsonPort_)) {
        VANTIK_LOG(Error) << "Failed to listen JSON on port " << jsonPort_;
        return false;
    }
    return true;
}

void CUpdateThreadContext::RunLoop() {
    if (const auto service = GetEventService()) service->Run();
}

void CUpdateThreadContext::StopJsonServer() {
    jsonServer_.reset();
    const bool savePending = saveTimer_ && saveTimer_->IsPending();
    saveTimer_.reset();
    if (savePending) SaveNow();
}

void CUpdateThreadContext::RequestSave() {
    saveSchedule_.Changed();
    ArmSaveTimer();
}

bool CUpdateThreadContext::SaveNow() {
    const bool saved = controller_.SaveState();
    saveSchedule_.Saved(saved);
    ArmSaveTimer();
    return saved;
}

void CUpdateThreadContext::ArmSaveTimer() {
    if (!saveTimer_) return;
    if (const auto remaining = saveSchedule_.Remaining()) {
        saveTimer_->Start(*remaining);
    } else {
        saveTimer_->Cancel();
    }
}

void CUpdateThreadContext::StopNetwork() {
    StopJsonServer();
    std::unique_lock lock(serviceMutex_);
    const auto service = std::exchange(service_, nullptr);
    lock.unlock();
    if (service) service->StopServing();
}

std::shared_ptr<CEventService> CUpdateThreadContext::GetEventService() const {
    const std::lock_guard lock(serviceMutex_);
    return service_;
}

void CUpdateThreadContext::AddRef() {
    if (const auto service = GetEventService()) service->AddRef();
}

void CUpdateThreadContext::Release(int exitCode) {
    if (const auto service = GetEventService()) service->Release(exitCode);
}

int CUpdateThreadContext::GetExitCode() const {
    const auto service = GetEventService();
    return service ? service->GetExitCode() : kExitNormal;
}

PostResult CUpdateThreadContext::PostAndWait(std::string_view name, const std::function<void()>& task,
                                             std::string_view party) {
    const auto service = GetEventService();
    const PostResult result =
        service ? service->PostAndWait(task, options_.postTimeout, party) : PostResult::NotRunning;
    if (result == PostResult::TimedOut) VANTIK_LOG(Error) << name << " timeout";
    return result;
}

JsonAnswer CUpdateThreadContext::ProcessJsonOnUpdateThread(CJsonConversation& conversation, std::string_view request,
                                                           std::string_view party) {
    JsonAnswer answer;
    const auto process = [&] { answer = conversation.ProcessJson(request); };
    if (PostAndWait("ProcessJson", process, party) == PostResult::NotRunning) {
        answer.text = R"({"ERROR":"Client dead"})";
    }
    return answer;
}

bool CUpdateThreadContext::SaveStateOnUpdateThread() {
    bool saved = false;
    PostAndWait("SaveState", [&] { saved = SaveNow(); });
    return saved;
}

}  // namespace vantik
