#include "services/auth_store.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

#include "base/log.h"
#include "base/text.h"
#include "params/json_read.h"
#include "params/json_write.h"
#include "services/auth_command.h"
#include "services/json_file.h"

namespace vantik {
namespace {

constexpr char kInitAnswer[] = R"({"OK":{"command":"init"}})";
constexpr char kFailureAnswer[] = R"({"ERROR":{"command":"_auth"},"message":""})";
constexpr char kFormatFailureAnswer[] = R"({"ERROR":{"command":"_auth"},"message":"Failed format answer"})";

constexpr size_t kGeneratedPasswordLength = 16;

std::string GeneratePassword() {
    constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::array<uint32_t, kGeneratedPasswordLength> random;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(random.data()), sizeof random) != 1) {
        throw std::runtime_error("No random bytes for a password");
    }
    std::string password;
    for (const uint32_t value : random) password += kAlphabet[value % kAlphabet.size()];
    return password;
}

void LogDamagedFile(std::string_view cause) {
    VANTIK_LOG(Error) << "LoadAuth " << kAuthFileName << ": " << cause
                      << " -> nobody is admitted, the file must be repaired or removed";
}

AuthAnswer FormatAnswer(AuthOutcome outcome) {
    if (outcome.IsInit()) return {kInitAnswer, outcome.changed};
    if (outcome.changed) SetMember(outcome.answer, "_auth_changed_", true);
    std::string text = PrintJson(JsonObject("_auth", std::move(outcome.answer)));
    if (text.empty()) {
        VANTIK_LOG(Error) << "Auth Failed format answer";
        return {kFormatFailureAnswer};
    }
    return {std::move(text), outcome.changed};
}

}  // namespace

CAuthStore::CAuthStore(const CParameters& parameters, std::shared_ptr<CPresetProvider> provider)
    : parameters_(parameters), provider_(std::move(provider)) {}

void CAuthStore::LoadAuth() {
    const std::lock_guard lock(mutex_);
    Load();
}

bool CAuthStore::OnFileChanged() {
    const std::lock_guard lock(mutex_);
    return status_ == Status::Loaded ? Reload() : Load();
}

AuthAnswer CAuthStore::Command(const Json& argument) {
    const std::lock_guard lock(mutex_);
    const bool wasDamaged = status_ == Status::Damaged;
    if (status_ != Status::Loaded && !Load()) return {kFailureAnswer};

    const Json before = AsJSON(state_);
    auto outcome = RunAuthVerb(state_, argument);
    const bool succeeded = outcome && (!outcome->changed || SaveAuth());

    // A change that could not be saved is taken back, or the next save would store it after all. But the host's `init`
    // may be all that keeps strangers out, and on read-only storage memory is the only place there is.
    if (outcome && !succeeded && !outcome->IsInit() && !provider_->IsReadOnly()) {
        state_ = {};
        FromJSON(before, state_);
    }
    AuthAnswer answer = succeeded ? FormatAnswer(std::move(*outcome)) : AuthAnswer{kFailureAnswer};
    answer.changed |= wasDamaged;  // the repair is news to every other client
    return answer;
}

bool CAuthStore::Load() {
    status_ = Status::Damaged;
    Json document;
    const bool found = LoadJSONFile(*provider_, document, kAuthFileName);
    if (!found && !provider_->WasFileMissing()) {
        LogDamagedFile(Concat("failed to read (", provider_->GetLastErrorText(), ")"));
        return false;
    }
    state_ = {};
    if (const JsonResult result = FromJSON(document, state_); !result) {
        LogDamagedFile(Concat("failed to parse (", LoggableMessage(result), ")"));
        return false;
    }
    // Once running, a file that leaves out a member keeps what memory holds; at a start only defaults are there.
    if (const JsonResult result = found ? CheckWholeAccounts(document) : JsonResult(); !result) {
        state_ = {};
        LogDamagedFile(Concat("incomplete (", result.FormatMessage(), ")"));
        return false;
    }

    if (found) {
        VANTIK_LOG(Verb3) << "LoadAuth: found " << state_.users.size() << " users";
    } else {
        VANTIK_LOG(Verb3) << "LoadAuth " << kAuthFileName << " not found (" << provider_->GetLastErrorText()
                          << ") -> open access ";
    }
    const AuthUser& setup = state_.setupAccount;
    if (!found || (!setup.user.empty() && setup.secret.empty())) {
        InitAccounts();
        SaveAuth();
    }
    status_ = Status::Loaded;
    return true;
}

bool CAuthStore::Reload() {
    Json document;
    if (!LoadJSONFile(*provider_, document, kAuthFileName)) {
        VANTIK_LOG(Warn) << "Load " << kAuthFileName << " failed (" << provider_->GetLastErrorText() << "), no update";
        return false;
    }
    AuthState stored;
    if (const JsonResult result = FromJSON(document, stored); !result) {
        VANTIK_LOG(Warn) << "Load " << kAuthFileName << " has invalid content, no update:" << LoggableMessage(result);
        return false;
    }
    if (stored == state_) return false;

    VANTIK_LOG(Info) << "Authentication changed on disk";
    FromJSON(document, state_);  // what the file leaves out keeps its value
    return true;
}

void CAuthStore::InitAccounts() {
    AuthUser& account = state_.setupAccount;
    const std::string setupUser = parameters_.Get("SETUP_USER");
    const bool isAdmin = setupUser.empty();
    account.user = isAdmin ? parameters_.Get("ADMIN_USER") : setupUser;
    if (account.user.empty()) {
        VANTIK_LOG(Info) << "SETUP_USER/ADMIN_USER not set, no authentication";
        return;
    }
    state_.setupIsAdmin = isAdmin;
    const char* role = isAdmin ? "admin" : "setup";
    VANTIK_LOG(Info) << "Using given " << role << " user:" << account.user;

    const std::string password = parameters_.Get(isAdmin ? "ADMIN_SECRET" : "SETUP_SECRET");
    if (!password.empty()) VANTIK_LOG(Info) << "Using given " << role << " secret password";
    account.secret = PasswordCode(account.user, state_.realm, password.empty() ? GeneratePassword() : password);
}

bool CAuthStore::SaveAuth() {
    if (SaveJSONFile(*provider_, AsJSON(state_), kAuthFileName)) return true;
    VANTIK_LOG(Error) << "SaveAuth failed to save " << kAuthFileName << " (" << provider_->GetLastErrorText() << ")";
    return false;
}

}  // namespace vantik
