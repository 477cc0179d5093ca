#pragma once

#include "server/context.h"

// What the WebSocket and the "/json" route both do to an answer of the instance.

namespace vantik::server {

/// Reloads the accounts when the answer says that they changed, and takes that notice out of it.
void FollowAuthChange(Backend& backend, Json& answer, std::string_view logPrefix);

/// Leaves what the receiver may see, which is {"FORBIDDEN":"Receive"} for one who may see nothing.
void FilterAnswer(const Backend& backend, const perm::Access& access, Json& answer);

/// The member, unless it is missing or null.
const Json* FindValue(const Json& answer, std::string_view key);

/// The answer as text that every browser accepts.
std::string PrintAnswer(const Json& answer);

}  // namespace vantik::server
