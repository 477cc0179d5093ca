#pragma once

#include "server/users.h"
#include "tools/processconn/json_manager.h"

// The requests through which the server reads and edits the accounts that its instance stores.

namespace vantik::server {

/// Reads all accounts, and then corrects a store that is old or has lost its administrator.
/// Throws std::exception, having corrected nothing, when any of the reading fails.
Accounts LoadUsers(processconn::CJsonManager& manager);

/// Whether the instance reports a change of the accounts since it was last asked. False when it does not answer.
bool HaveUsersChanged(processconn::CJsonManager& manager);

/// Makes the first active user an administrator, here and in the store, when the accounts need one and have none.
void CheckConsistency(processconn::CJsonManager& manager, Accounts& accounts);

// Each of these is true when the store has taken the change.

/// Adds the user or replaces the one of that name.
bool AddUser(processconn::CJsonManager& manager, const User& user);
bool DeleteUser(processconn::CJsonManager& manager, std::string_view name);
/// First takes from `access` the rights that only an account may have.
bool SendUnloggedAccess(processconn::CJsonManager& manager, perm::Access& access);

}  // namespace vantik::server
