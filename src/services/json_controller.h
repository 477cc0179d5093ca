#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vantik {

struct JsonAnswer {
    std::string text;
    bool changed = false;  ///< the request changed something that the state file records
};

/// One client's conversation with the controller. It holds what that client has been told so far.
class CJsonConversation {
public:
    virtual ~CJsonConversation() = default;

    /// Runs one request. Update thread.
    virtual JsonAnswer ProcessJson(std::string_view request) = 0;
};

/// What the update thread and its JSON port need of the controller.
class CJsonController {
public:
    virtual ~CJsonController() = default;

    /// For a client that has been told nothing yet.
    virtual std::unique_ptr<CJsonConversation> NewConversation() = 0;
    /// Writes the state file; false on failure. Update thread.
    virtual bool SaveState() = 0;
};

}  // namespace vantik
