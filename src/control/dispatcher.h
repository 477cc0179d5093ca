#pragma once

#include <string>
#include <string_view>

#include "control/commands.h"
#include "services/json_controller.h"

namespace vantik {

/// One client's way to the JSON commands. A request is an object whose first member names the command and holds its
/// argument; every request, however broken, gets an answer.
class CDispatcher final : public CJsonConversation {
public:
    explicit CDispatcher(CSkyvaneProcessing& controller);

    JsonAnswer ProcessJson(std::string_view text) override;

private:
    /// `name` becomes the command's, once it is known, and `changed` tells whether it changed anything.
    JsonAnswer Run(std::string_view text, std::string_view& name, bool& changed);
    /// Prints the request's document, which holds the result by now.
    std::string DataAnswer(std::string_view command, Json& document);

    CSkyvaneProcessing& controller_;
    ClientRecord client_;
};

}  // namespace vantik
