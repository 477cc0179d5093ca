/*
 * Collects in one JSON object what the page templates read: the process and its modules, the
 * visitor with their rights, and the accounts. The groups are added flat to the same object, so
 * their keys share one set of names. One helper describes both the process at the top level and a
 * module in ModuleInfo, which therefore have those keys in common.
 */
#include "server/template_data.h"

#include "base/text.h"

namespace vantik::server {
namespace {

Json Flags(const perm::Access& access) {
    Json flags = JsonObject();
    // `flag` is a pointer to a member of Access, so a right added to kRights shows up here without
    // a change.
    for (const perm::Right& right : perm::kRights) AddMember(flags, right.name, access.*right.flag);
    return flags;
}

Json Describe(const ProcessInfo& info) {
    Json data = JsonObject("Product", info.product, "Version", info.version, "ProcessTitle", info.title);
    AddMembers(data, "ProcessDefaultName", info.defaultName, "PresetExtension", info.presetExtension);
    AddMembers(data, "Usepresets", info.usePresets, "UseUndoRedo", info.useUndoRedo, "DevMode", info.devMode);
    return data;
}

void AddInstance(Json& data, const GlobalData& process) {
    AddMembers(data, "ProductName", process.info.product, "ProductVersion", process.info.version, "ProductSerial", "");

    Json names = JsonArray();
    for (const std::string& name : process.moduleList) PushBack(names, name);
    Json infos = JsonArray();
    for (const auto& [name, info] : process.moduleInfo) {
        Json module = Describe(info);
        // The name is the key of the map entry and not part of the description, so the array needs
        // it added.
        AddMember(module, "Name", name);
        PushBack(infos, std::move(module));
    }
    AddMembers(data, "ModuleList", std::move(names), "ModuleInfo", std::move(infos));

    // The options go out twice: as nested objects for lookups by name, and as a string of JSON
    // text that keeps the order and repeated names.
    AddMember(data, "ProcessOptions", process.options.ByName());
    AddMember(data, "ProcessOptionsJSON", PrintJson(process.options.InOrder()));
}

void AddVisit(Json& data, const Accounts& accounts, const Visit& visit) {
    AddMembers(data, "Username", visit.visitor.name, "IsLogged", !visit.visitor.name.empty(), "Realm", accounts.realm);
    // While the accounts are unknown the main page waits for them, with no rights, instead of asking for a login.
    AddMember(data, "Access", Flags(accounts.loaded ? visit.visitor.access : perm::Access()));
    AddMember(data, "UnloggedAccess", Flags(accounts.unlogged));

    AddMember(data, "CSRF_token", visit.csrfToken);
    AddMember(data, "CSRF_field", CsrfField(visit.csrfToken));

    Json flashes = JsonArray();
    for (const std::string& flash : visit.flashes) PushBack(flashes, JsonObject("Name", "error", "Value", flash));
    AddMember(data, "Flashes", std::move(flashes));
}

void AddAccounts(Json& data, const Accounts& accounts, const Visitor& visitor) {
    // Before the accounts are loaded nobody is the setup user; without that test an unnamed
    // visitor could match a setup name that is still empty.
    const bool isSetupUser = accounts.loaded && visitor.name == accounts.setup.name;
    const size_t count = accounts.users.size();
    AddMembers(data, "HasAuthentication", !accounts.IsDisabled(), "HasUser", count > 0, "HasSingleUser", count == 1);
    AddMembers(data, "IsSetupUser", isSetupUser, "IsSetupAdmin", accounts.setupIsAdmin);
    AddMember(data, "HasAdminAccount", accounts.HasAdminAccount());
    AddMember(data, "CanAddAdminAccount", isSetupUser && !accounts.setupIsAdmin);
    // With a setup admin one user is enough (1 > 0); otherwise it takes two, as 1 > 1 fails and 2
    // > 1 holds.
    AddMember(data, "CanAccessUser", visitor.access.admin && count > (accounts.setupIsAdmin ? 0 : 1));

    Json users = JsonArray();
    for (const User& user : accounts.users) {
        // A visitor who is no admin gets an empty list: the key is there, but the names and rights
        // of the users are not.
        if (!visitor.access.admin) break;
        PushBack(users,
                 JsonObject("User", user.name, "Access", Flags(user.access), "IsSelf", user.name == visitor.name));
    }
    AddMember(data, "Auth", JsonObject("Users", std::move(users)));
}

}  // namespace

std::string CsrfField(std::string_view token) {
    return Concat(R"(<input type="hidden" name="_csrf" value=")", token, R"(">)");
}

Json GetWebDataForTemplate(const GlobalData& process, const Accounts& accounts, const Visit& visit) {
    Json data = Describe(process.info);
    AddInstance(data, process);
    AddVisit(data, accounts, visit);
    AddAccounts(data, accounts, visit.visitor);
    AddMember(data, "HasAdvertise", visit.hasAdvertise);
    for (const char* key :
         {"AdditionalSetupMenu", "AdditionalSetup", "AdditionalFooterFirst", "AdditionalFooterLast"}) {
        AddMember(data, key, "");
    }
    return data;
}

}  // namespace vantik::server
