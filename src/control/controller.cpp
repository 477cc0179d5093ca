#include "control/controller.h"

#include "control/dispatcher.h"
#include "control/plugins/loader.h"
#include "platform/cpu_level.h"
#include "vars/vars/product.h"

namespace vantik {
namespace {

/// How often the update thread writes what the audio thread has counted: so a host that sends bad samples without
/// end gets one warning a second, not one a chunk.
constexpr std::chrono::seconds kAudioTickInterval{1};

}  // namespace

CSkyvaneProcessing::CSkyvaneProcessing(const CParameters& parameters, uint32_t framesPerChunk, bool fileMode,
                                       std::shared_ptr<CPresetProvider> provider)
    : framesPerChunk_(framesPerChunk),
      fileMode_(fileMode),
      provider_(std::move(provider)),
      model_(parameters, {static_cast<int>(framesPerChunk), platform::GetCpuLevel(), fileMode}, inserts_),
      statistics_(framesPerChunk, fileMode),
      authStore_(parameters, provider_),
      description_(vars::ProductDescription()) {
    model_.Presets().SetProvider(provider_);
}

bool CSkyvaneProcessing::InsertPlugins(const CParameters& parameters, const std::optional<HostStorage>& hostStorage) {
    LoadPlugins({parameters, hostStorage, provider_->GetPath(), framesPerChunk_, fileMode_}, plugins_);
    auto merged = plugins_.MergePluginVars(vars::ProductDescription());
    if (!merged) return false;
    description_ = std::move(*merged);
    inserts_.ComputeMasks();
    return true;
}

void CSkyvaneProcessing::InitProcess3Hook() {
    authStore_.LoadAuth();
    model_.Presets().LoadState();
    plugins_.AskAll(&CPlugin::LoadState);
}

void CSkyvaneProcessing::OnUpdateThreadStart(const std::shared_ptr<CEventService>& service,
                                             std::function<void()> requestSave) {
    model_.SetSaveRequest(requestSave);
    if (model_.Presets().NeedsSave()) requestSave();  // what the start could not store
    if (const std::string directory = provider_->GetPath(); !directory.empty() && !fileMode_) {
        const auto follow = [this](WatchEventKind kind, const std::string& path) { OnFileChanged(kind, path); };
        storageWatch_ = service->WatchDirectory(directory, /*recursive=*/false, follow);
    }
    metadata_.OnUpdateThreadStart(*service, model_.Chain());
    audioTick_ = service->NewTimer([this] { LogWhatTheAudioCounted(); }, /*persistent=*/true);
    audioTick_->Start(kAudioTickInterval);
    for (const auto& plugin : plugins_) plugin->StartUpdateThread(service);
}

void CSkyvaneProcessing::OnUpdateThreadStop() {
    audioTick_.reset();
    LogWhatTheAudioCounted();  // what came since the last tick
    model_.SetSaveRequest(nullptr);
    metadata_.OnUpdateThreadStop();
    storageWatch_.reset();
    for (const auto& plugin : plugins_) plugin->StopUpdateThread();
}

void CSkyvaneProcessing::LogWhatTheAudioCounted() {
    model_.Chain().LogAudioFaults();
    statistics_.LogWrongRate();
}

void CSkyvaneProcessing::ProcessAudio(const float* input, float* output) {
    statistics_.CountChunk(CProcessStatistics::Clock::now());
    model_.Chain().Process(input, output);
}

void CSkyvaneProcessing::ProcessAudioPlanar(const float* const* input, float* const* output) {
    statistics_.CountChunk(CProcessStatistics::Clock::now());
    model_.Chain().ProcessPlanar(input, output);
}

std::unique_ptr<CJsonConversation> CSkyvaneProcessing::NewConversation() {
    return std::make_unique<CDispatcher>(*this);
}

bool CSkyvaneProcessing::SaveState() {
    const bool saved = model_.Presets().SaveState();
    return plugins_.AskAll(&CPlugin::SaveState) && saved;
}

void CSkyvaneProcessing::OnFileChanged(WatchEventKind kind, const std::string& path) {
    if (path.find('/') != std::string::npos) return;
    if (kind == WatchEventKind::Removed && provider_->Exists(path)) return;

    if (path == kAuthFileName) {
        if (authStore_.OnFileChanged()) ++authChanges_;
    } else {
        model_.Presets().OnFileChanged(path, kind == WatchEventKind::Removed || kind == WatchEventKind::Failed);
    }
}

std::string CSkyvaneProcessing::AuthCommand(const Json& argument) {
    AuthAnswer answer = authStore_.Command(argument);
    if (answer.changed) ++authChanges_;
    return std::move(answer.text);
}

}  // namespace vantik
