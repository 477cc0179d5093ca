#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "server/global_data.h"
#include "server/users.h"

namespace vantik::server {

/// What one request adds to the data of a page.
struct Visit {
    Visitor visitor;
    std::string csrfToken;
    std::vector<std::string> flashes = {};
    bool hasAdvertise = false;
};

/// The hidden form field that carries the token against cross-site requests.
std::string CsrfField(std::string_view token);

/// The data with which the Mustache pages are rendered: the ".html" files at the top of html/.
///
/// An empty text counts as false, so `{{#ProductSerial}}…{{/ProductSerial}}` shows only when there is one. Write the
/// keys marked "HTML" with three braces. Give a script its values in `data-` attributes, where two braces escape them.
///
/// The instance
///   Product, ProductName, Version, ProductVersion, ProductSerial, ProcessTitle, ProcessDefaultName, PresetExtension
///   Usepresets, UseUndoRedo, DevMode, HasAdvertise       flags
///   ModuleList                 list of names; the empty one is the instance itself
///   ModuleInfo                 list, one for each plug-in: Name, Product, Version, ProcessTitle, ProcessDefaultName,
///                              PresetExtension, Usepresets, UseUndoRedo, DevMode
///   ProcessOptions             the description's options by name, as in `{{#ProcessOptions.create_preset_wizard}}`
///                              and `{{{ProcessOptions.create_preset_wizard.intro}}}`
///   ProcessOptionsJSON         the same as JSON text: {"Options":[{"Name":…,"Value":text or such a list}]}
/// The visitor
///   Username, Realm
///   Access, UnloggedAccess     flags: Setup, Admin, LoadPreset, ViewPreset, WritePreset, SavePreset, SelfPassword,
///                              Inactive
///   HasAuthentication, IsLogged, IsSetupUser             flags
///   CSRF_token; CSRF_field     the token that every POST needs; HTML of the hidden form field that carries it
///   Flashes                    list, on the login page only: Name (always "error"), Value
/// The accounts
///   HasUser, HasSingleUser, HasAdminAccount, IsSetupAdmin, CanAddAdminAccount, CanAccessUser         flags
///   Auth.Users                 list, for administrators only: User, Access (as above), IsSelf
/// Places for more markup, all empty
///   AdditionalSetupMenu, AdditionalSetup, AdditionalFooterFirst, AdditionalFooterLast                HTML
Json GetWebDataForTemplate(const GlobalData& process, const Accounts& accounts, const Visit& visit);

}  // namespace vantik::server
