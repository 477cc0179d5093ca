/*
 * Reads a file to its end without blocking the loop on a FIFO or socket, and reports the result
 * once. `Read` opens the path, reports a failure directly, and otherwise puts a job on the shared
 * list, which keeps it alive. The job's event then drives `OnReadable` until the data ends or
 * fails, and the job removes itself.
 */
#include "services/file_reader.h"

#include <event2/event.h>

#include <system_error>

#include "platform/files.h"

namespace vantik {

/// One read. It takes itself off the list of jobs when it reports.
class CFileReadJob {
public:
    // `readable_` is declared last because its set-up asks `file_`, which must already be in
    // place. A regular file is not watched for readiness: its event has no descriptor and is
    // activated by hand.
    CFileReadJob(EventBase base, FileReadJobs& jobs, platform::CInputFile file, CFileReader::Callback callback)
        : jobs_(jobs),
          file_(std::move(file)),
          callback_(std::move(callback)),
          readable_(std::move(base), file_.IsStream() ? file_.GetDescriptor() : -1,
                    file_.IsStream() ? EV_READ | EV_PERSIST : 0, [this] { OnReadable(); }) {
        if (file_.IsStream()) {
            readable_.Add();
        } else {
            readable_.Activate();
        }
    }

private:
    void OnReadable() {
        const std::error_code error = file_.ReadToEnd(data_);
        // More may come: the persistent event stays armed, and `data_` is a member so that it
        // lasts from one call to the next.
        if (error == std::errc::resource_unavailable_try_again && file_.IsStream()) return;
        // Removing the job from the list may destroy it, so the callback and the data move to
        // locals first. No member may be used after `remove_if`.
        const auto callback = std::move(callback_);
        const std::string data = error ? std::string() : std::move(data_);
        jobs_.remove_if([this](const auto& job) { return job.get() == this; });
        callback(!error, data, error ? error.message() : std::string());
    }

    FileReadJobs& jobs_;
    platform::CInputFile file_;
    CFileReader::Callback callback_;
    std::string data_;
    CEvent readable_;
};

void CFileReader::Read(const std::string& path, Callback callback) {
    platform::CInputFile file;
    if (const std::error_code error = file.Open(path)) {
        callback(false, {}, error.message());
    } else if (!file.IsRegular() && !file.IsStream()) {
        callback(false, {}, "Unsupported file type");
    } else {
        jobs_->push_back(std::make_shared<CFileReadJob>(base_, *jobs_, std::move(file), std::move(callback)));
    }
}

}  // namespace vantik
