#pragma once

#include <optional>

#include "base/json.h"
#include "services/auth_state.h"

namespace vantik {

struct AuthOutcome {
    Json answer;           ///< an object; null for `init`, whose answer is a plain OK
    bool changed = false;  ///< the state has to be saved

    bool IsInit() const { return answer.IsNull(); }
};

/// Runs the verb that the argument's first member names: init, get, list, add, remove or set.
/// A refusal returns nothing, logs its reason and leaves the state as it was.
std::optional<AuthOutcome> RunAuthVerb(AuthState& state, const Json& argument);

}  // namespace vantik
