/*
 * Runs a loop on its own thread that connects, loads what the server shows and then watches the
 * connection until it drops, when the loop starts over. Results go into the shared backend; the
 * outcome of a load goes through progress_, under mutex_, to whoever waits in WaitForPages. A
 * failed load closes the connections and is tried again after the delay.
 */
#include "server/regeneration_task.h"

#include "base/text.h"
#include "tools/tlog/tlog.h"

namespace vantik::server {
namespace {

using processconn::CJsonManager;

std::string Fetch(CJsonManager& manager, std::string (CJsonManager::*get)(), std::string_view what) {
    try {
        return (manager.*get)();
    } catch (const processconn::CConnError& error) {
        throw std::runtime_error(Concat("failed to get ", what, " from port ", manager.GetName(), " : ", error.what()));
    }
}

webhtml::GeneratedPages GenerateHTML(CJsonManager& manager) {
    auto pages = webhtml::GeneratePages(Fetch(manager, &CJsonManager::GetVarsXML, "vars.xml"), manager.GetName());
    if (auto logo = Fetch(manager, &CJsonManager::GetImage, "logo"); !logo.empty()) pages.files["product.png"] = logo;
    if (auto icon = Fetch(manager, &CJsonManager::GetIco, "ico"); !icon.empty()) pages.files["product.ico"] = icon;
    return pages;
}

}  // namespace

// thread_ is the last member, so the mutex, the stop signal and progress_ exist before Run starts
// to use them.
CRegenerationTask::CRegenerationTask(Backend& backend, std::chrono::milliseconds retryDelay)
    : backend_(backend), retryDelay_(retryDelay), thread_(&CRegenerationTask::Run, this) {}

CRegenerationTask::~CRegenerationTask() {
    stop_.Raise();
    thread_.join();
}

bool CRegenerationTask::WaitForPages(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // A failure wakes this wait but does not end it, as a later attempt may still succeed within
    // the limit; the last outcome only picks the word in the warning.
    if (progressed_.wait_for(lock, limit, [&] { return progress_ == Progress::Generated; })) return true;
    tlog::Level(Severity::Warn, backend_.logHeader, progress_ == Progress::Failed ? "Failed" : "Timeout",
                " waiting pages generation");
    return false;
}

void CRegenerationTask::Run() {
    platform::BlockSignalsOnThisThread();
    do {
        if (backend_.manager.Connect() && Regenerate()) FollowConnection();
    } while (stop_.Sleep(retryDelay_));
}

bool CRegenerationTask::Regenerate() {
    const std::string& header = backend_.logHeader;
    try {
        tlog::Level(Severity::Verb3, header, "Mux connected, regenerating pages");
        // Cleared first, so a load that fails halfway leaves no pages from the connection before.
        backend_.generated.Set({});
        backend_.process.Set(LoadProcessInfo(backend_.manager, *backend_.process.Get()));
        if (!backend_.auth.Reload()) throw std::runtime_error("failed to load the users");
        backend_.generated.Set(GenerateHTML(backend_.manager));
        tlog::Level(Severity::Verb3, header, "Mux regenerated pages done");
        Report(Progress::Generated);
        return true;
    } catch (const std::exception& error) {
        tlog::Level(Severity::Verb3, header, "Generated Mux error while loading: ", error.what());
        backend_.conn.CloseAll();
        tlog::Level(Severity::Verb3, header, "Generated Mux restarting all connections... sleep");
        Report(Progress::Failed);
        return false;
    }
}

/// Looks at the state instead of waiting for notices, so there is no notice to miss.
void CRegenerationTask::FollowConnection() {
    while (stop_.Sleep(retryDelay_)) {
        if (!backend_.manager.IsConnected()) {
            tlog::Level(Severity::Verb3, backend_.logHeader, "Generated Mux disconnected");
            return;
        }
        // The result is ignored: accounts that are still stale are tried again on the next round,
        // and the connection stays.
        if (backend_.auth.IsStale()) backend_.auth.Reload();
    }
}

void CRegenerationTask::Report(Progress progress) {
    const std::lock_guard lock(mutex_);
    // Generated survives a disconnect: only a failed load replaces it, so WaitForPages may return
    // at once while a reconnect is going on.
    progress_ = progress;
    progressed_.notify_all();
}

}  // namespace vantik::server
