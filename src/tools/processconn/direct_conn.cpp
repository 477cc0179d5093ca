/*
 * Serves requests by direct calls into an instance in the same process, and saves its state from a
 * background thread. A client passes each request to ProcessJson and, when the answer reports a
 * change, calls RequestSave on its owner, which updates the schedule and wakes the saver thread.
 * That thread waits until a save is due and then makes it with saveMutex_ released. The destructor
 * sets ending_, wakes the thread and joins it.
 */
#include "tools/processconn/direct_conn.h"

#include "tools/tlog/tlog.h"

namespace vantik::processconn {

class CDirectConn::CClient final : public CConnInstance {
public:
    CClient(CDirectConn& owner, std::unique_ptr<CLocalClient> client, ClosedSignal closed)
        : owner_(owner), client_(std::move(client)), closed_(std::move(closed)) {}

    /// The instance has a deadline of its own.
    std::string Exchange(std::string_view line, platform::Deadline /*deadline*/) override {
        if (!IsOpen()) Fail(Failure::ConnectionClosed);
        auto [answer, changed] = client_->ProcessJson(line);
        // Comes before the check for an empty answer, so that a change reported with one is still
        // saved.
        if (changed) owner_.RequestSave();
        if (answer.empty()) Fail(Failure::Timeout);
        return std::move(answer);
    }

    bool IsOpen() override { return client_ && !closed_->IsRaised(); }

private:
    [[noreturn]] void Fail(Failure failure) {
        // Without a client IsOpen stays false, so later exchanges fail with ConnectionClosed.
        client_.reset();
        throw CConnError(failure);
    }

    CDirectConn& owner_;
    std::unique_ptr<CLocalClient> client_;
    const ClosedSignal closed_;
};

CDirectConn::CDirectConn(std::unique_ptr<CLocalInstance> instance, std::string logHeader, SaveTiming saveTiming,
                         CSaveSchedule::Now clock)
    : CConn("direct_lib", std::move(logHeader)),
      instance_(std::move(instance)),
      saveSchedule_(saveTiming, std::move(clock)),
      saver_(&CDirectConn::SaveWhenDue, this) {}

CDirectConn::~CDirectConn() {
    {
        // Setting the flag under the mutex keeps the saver from missing it between its loop test
        // and its wait.
        const std::lock_guard lock(saveMutex_);
        ending_ = true;
    }
    wakeSaver_.notify_one();
    saver_.join();
}

std::unique_ptr<CConnInstance> CDirectConn::Open(ClosedSignal closed, platform::Deadline /*deadline*/,
                                                 std::string_view party) {
    auto client = instance_->NewClient(std::string(party));
    if (!client) {
        constexpr const char* kReason = "Failed to create client instance";
        tlog::Level(Severity::Error, LogHeader(), "Connecting to process: ", kReason);
        throw std::runtime_error(kReason);
    }
    return std::make_unique<CClient>(*this, std::move(client), std::move(closed));
}

void CDirectConn::RequestSave() {
    const std::lock_guard lock(saveMutex_);
    tlog::Verbose5(LogHeader(), saveSchedule_.Remaining() ? "WebServer: Delay timeout to save change (updates)"
                                                          : "WebServer: Setup timeout to save change");
    saveSchedule_.Changed();
    wakeSaver_.notify_one();
}

void CDirectConn::SaveWhenDue() {
    platform::BlockSignalsOnThisThread();
    std::unique_lock lock(saveMutex_);
    // A pending save keeps the loop going even after ending_ is set, so the destructor's join
    // waits for the last save.
    for (auto remaining = saveSchedule_.Remaining(); remaining || !ending_; remaining = saveSchedule_.Remaining()) {
        if (!remaining) {
            wakeSaver_.wait(lock);
        } else if (!ending_ && *remaining > std::chrono::milliseconds(0)) {
            wakeSaver_.wait_for(lock, *remaining);
        } else {
            // Marked before the lock is released, so that a change made during the save is
            // recorded after this mark and gets a save of its own.
            saveSchedule_.Saved(true);
            lock.unlock();
            Save();
            lock.lock();
        }
    }
}

void CDirectConn::Save() {
    // An exception that left the thread function would end the process, so a failure is logged and
    // the loop goes on.
    try {
        tlog::Verbose5(LogHeader(), "WebServer: Saving changes");
        instance_->SaveState();
    } catch (const std::exception& error) {
        tlog::Level(Severity::Error, LogHeader(), "WebServer: Saving changes failed: ", error.what());
    }
}

}  // namespace vantik::processconn
