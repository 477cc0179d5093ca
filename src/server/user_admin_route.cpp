#include "server/auth_requests.h"
#include "server/routes.h"
#include "tools/tlog/tlog.h"

namespace vantik::server {
namespace {

using perm::Access;

struct Refusal {
    int status;
    std::string_view text;
};

/// Nothing when the action is done, or had nothing to do.
using Outcome = std::optional<Refusal>;

constexpr Outcome kDone;
constexpr Refusal kNotAuthorized{401, "You are not authorized to perform this action"};
constexpr Refusal kMissingParameters{406, "Missing some parameters"};

Access RightsFromForm(const webutils::Form& form) {
    const auto ticked = [&](std::string_view box) { return form.First(box) == "on"; };
    const Access access{.admin = ticked("admin"),
                        .loadPreset = ticked("loadpreset"),
                        .viewPreset = ticked("viewpreset"),
                        .writePreset = ticked("writepreset"),
                        .savePreset = ticked("savepreset"),
                        .selfPassword = ticked("selfpassword")};
    return access.Sanitize();
}

/// One posted form. Each action changes the store first, and the accounts only when the store has agreed.
class CUserAdmin {
public:
    CUserAdmin(const Context& context, Accounts& accounts)
        : form_(context.form), visitor_(context.visitor), manager_(context.backend.manager), accounts_(accounts) {}

    Outcome Run(std::string_view action) {
        static constexpr struct {
            std::string_view name;
            bool Access::*right;
            Outcome (CUserAdmin::*run)();
        } kActions[] = {
            {"add_user", &Access::admin, &CUserAdmin::Add},
            {"change_pwd", &Access::selfPassword, &CUserAdmin::ChangePassword},
            {"change_rights", &Access::admin, &CUserAdmin::ChangeRights},
            {"delete", &Access::admin, &CUserAdmin::DeleteUsers},
            {"delete_admin", &Access::admin, &CUserAdmin::DeleteAdministrators},
            {"delete_all_users", &Access::setup, &CUserAdmin::DeleteLastUser},
            {"enable_unlogged", &Access::admin, &CUserAdmin::EnableUnlogged},
            {"disable_unlogged", &Access::admin, &CUserAdmin::DisableUnlogged},
            {"changerights_unlogged", &Access::admin, &CUserAdmin::ChangeUnloggedRights},
        };
        for (const auto& [name, right, run] : kActions) {
            if (name == action) return visitor_.access.*right ? (this->*run)() : kNotAuthorized;
        }
        tlog::Level(Severity::Warn, manager_.LogHeader(), "Auth POST ", action, " not handled");
        return kDone;
    }

private:
    Outcome Add() {
        const auto name = form_.First("user");
        const auto secret = form_.First("pwd_new");
        if (!name || !secret) return kDone;
        if (*name == accounts_.setup.name) return Refusal{401, "This user already exists (setup), can not be added"};
        if (accounts_.Find(*name)) return Refusal{401, "This user already exists, can not be added"};

        const bool becomesAdministrator = accounts_.users.empty() && !accounts_.setupIsAdmin;
        const User user{*name, *secret, becomesAdministrator ? perm::kAdministrator : RightsFromForm(form_)};
        if (!AddUser(manager_, user)) return Refusal{406, "Failed to add user"};
        accounts_.users.push_back(user);
        CheckConsistency(manager_, accounts_);
        return kDone;
    }

    Outcome ChangePassword() {
        const auto name = form_.First("user");
        const bool isOwn = name == visitor_.name;
        if (!isOwn && !visitor_.access.admin) return kNotAuthorized;

        const auto oldSecret = form_.First("pwd_old");
        const auto newSecret = form_.First("pwd_new");
        if (!newSecret || (isOwn && !oldSecret)) return kMissingParameters;
        User* user = accounts_.Find(name.value_or(visitor_.name));
        if (!user || (isOwn && !webutils::SecretsEqual(user->secret, *oldSecret))) {
            return Refusal{401, "Old password does not match"};
        }
        return Replace(*user, {user->name, *newSecret, user->access}, "Failed to update password");
    }

    Outcome ChangeRights() {
        const auto name = form_.First("user");
        if (!name) return kMissingParameters;
        if (*name == visitor_.name) return Refusal{401, "You can not change your own rights"};
        if (*name == accounts_.setup.name) return Refusal{401, "You can not change the setup user's rights"};
        User* user = accounts_.Find(*name);
        if (!user) return Refusal{406, "This user was not found"};
        if (user->access.admin) return Refusal{401, "You can not change the admin user's rights"};
        return Replace(*user, {user->name, user->secret, RightsFromForm(form_)}, "Failed to update rights");
    }

    Outcome Replace(User& user, User replacement, std::string_view failure) {
        if (!AddUser(manager_, replacement)) return Refusal{500, failure};
        user = std::move(replacement);
        return kDone;
    }

    Outcome DeleteUsers() { return DeleteEach("select_user"); }
    Outcome DeleteAdministrators() { return DeleteEach("select_user_admin"); }

    /// Deletions made before a refusal stay made.
    Outcome DeleteEach(std::string_view field) {
        for (const std::string& name : form_.All(field)) {
            if (const Outcome refusal = Delete(name)) return refusal;
        }
        return kDone;
    }

    Outcome Delete(const std::string& name) {
        if (name == accounts_.setup.name) return Refusal{401, "You are can not delete the setup user"};
        const User* user = accounts_.Find(name);
        if (!user) return kDone;
        if (user->access.admin && visitor_.name != accounts_.setup.name) {
            return Refusal{401, "You can not delete an admin user"};
        }
        if (user->access.admin && accounts_.users.size() > 1) {
            return Refusal{401, "You can not delete an admin user unless this is the last one"};
        }
        if (name == visitor_.name) return Refusal{401, "You can not delete yourself"};

        if (!DeleteUser(manager_, name)) return Refusal{500, "Failed to delete user"};
        std::erase_if(accounts_.users, [&](const User& listed) { return listed.name == name; });
        CheckConsistency(manager_, accounts_);
        return kDone;
    }

    Outcome DeleteLastUser() {
        if (accounts_.users.size() > 1) return kNotAuthorized;
        if (accounts_.users.empty()) return kDone;
        if (!DeleteUser(manager_, accounts_.users.front().name)) return Refusal{500, "Failed to delete last user"};
        accounts_.users.clear();
        return kDone;
    }

    Outcome EnableUnlogged() { return SwitchUnlogged(true); }
    Outcome DisableUnlogged() { return SwitchUnlogged(false); }
    /// While the access is switched off, it stays off: the new rights wait for it to be switched on.
    Outcome ChangeUnloggedRights() {
        Access access = RightsFromForm(form_);
        access.inactive = accounts_.unlogged.inactive;
        return SetUnlogged(access, "Changed unlogged Access");
    }

    /// The other flags stay, so that switching on again restores them until the accounts are next loaded.
    Outcome SwitchUnlogged(bool on) {
        Access access = accounts_.unlogged;
        access.inactive = !on;
        return SetUnlogged(access, on ? "Enabling unlogged Access" : "Disabling unlogged Access");
    }

    Outcome SetUnlogged(Access access, std::string_view message) {
        if (!SendUnloggedAccess(manager_, access)) return Refusal{500, "Failed to update rights"};
        accounts_.unlogged = access;
        tlog::Verbose5(manager_.LogHeader(), message);
        return kDone;
    }

    const webutils::Form& form_;
    const Visitor& visitor_;
    processconn::CJsonManager& manager_;
    Accounts& accounts_;
};

http::Response HandleAuthPost(Context& context) {
    const auto action = context.form.First("action");
    if (action && !context.form.malformed) {
        CAuthMux& auth = context.backend.auth;
        auth.CatchUp();
        const Outcome refusal = auth.Edit([&](Accounts& accounts) {
            context.visitor = auth.Identify(context.session.login);
            return CUserAdmin(context, accounts).Run(*action);
        });
        if (refusal) return http::PlainText(refusal->status, refusal->text);
    }
    const std::string_view referer = context.Header("Referer");
    return context.Redirect(302, referer.empty() ? "./" : referer, "./");
}

}  // namespace

void AddUserAdminRoute(CRouter& router) {
    router.Add("POST", "/auth.html", HandleAuthPost);
}

}  // namespace vantik::server
