#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "services/event.h"

namespace vantik {

class CFileReadJob;
/// The reads under way. The event service holds them too, so that they outlive their reader.
using FileReadJobs = std::list<std::shared_ptr<CFileReadJob>>;

/// Reads whole files, FIFOs and sockets on the loop, for plug-ins. Update thread.
class CFileReader {
public:
    using Callback = std::function<void(bool success, std::string_view data, std::string_view error)>;

    CFileReader(EventBase base, std::shared_ptr<FileReadJobs> jobs) : base_(std::move(base)), jobs_(std::move(jobs)) {}

    /// Calls back once: before it returns if the path cannot be read from, otherwise at the end of the data.
    void Read(const std::string& path, Callback callback);
    /// The texts are only kept.
    void SetTexts(std::string first, std::string second) { texts_ = {std::move(first), std::move(second)}; }

private:
    EventBase base_;
    std::shared_ptr<FileReadJobs> jobs_;
    std::pair<std::string, std::string> texts_;
};

}  // namespace vantik
