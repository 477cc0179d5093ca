/*
 * Prepares an answer for its receiver: acts on a notice of changed accounts, applies the
 * receiver's rights, and prints the result as repaired UTF-8.
 */
#include "server/answers.h"

#include "server/rights_filter.h"
#include "tools/tlog/tlog.h"
#include "tools/webutils/content.h"

namespace vantik::server {

void FollowAuthChange(Backend& backend, Json& answer, std::string_view logPrefix) {
    // Erasing tells whether the notice was there, so one step both tests for it and keeps it from
    // the browser.
    if (!answer.IsObject() || !answer.EraseMember("_auth_changed_")) return;
    if (backend.auth.Reload()) {
        tlog::Level(Severity::Verb4, logPrefix, "Reloaded authentication data");
    } else {
        tlog::Level(Severity::Error, logPrefix, "Failed to reload authentication data");
    }
}

void FilterAnswer(const Backend& backend, const perm::Access& access, Json& answer) {
    // A refusal replaces the whole answer, so no part of it remains beside the notice.
    if (!AllowedReceive(backend.process.Get()->moduleList, access, answer)) answer = JsonObject("FORBIDDEN", "Receive");
}

const Json* FindValue(const Json& answer, std::string_view key) {
    const Json* member = FindMember(answer, key);
    return member && !member->IsNull() ? member : nullptr;
}

std::string PrintAnswer(const Json& answer) {
    return webutils::RepairUtf8(PrintJson(answer));
}

}  // namespace vantik::server
