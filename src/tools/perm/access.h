#pragma once

#include <string>
#include <string_view>

namespace vantik::perm {

/// The rights of a web user, or of a browser that is not logged in. The text form has one letter for each.
struct Access {
    bool setup = false;         ///< S: the setup account, owner of the installation
    bool admin = false;         ///< A: administers users; no message is filtered
    bool loadPreset = false;    ///< x
    bool viewPreset = false;    ///< v
    bool writePreset = false;   ///< w
    bool savePreset = false;    ///< s
    bool selfPassword = false;  ///< p: changes their own password
    bool inactive = false;      ///< -: nothing is allowed, whatever the other flags say

    /// The sanitized rights whose letters occur in the text.
    static Access UnmarshalText(std::string_view text);
    /// The letters of the raised flags, as they are.
    std::string MarshalText() const;
    /// A copy with every implied right added, or with `inactive` alone.
    [[nodiscard]] constexpr Access Sanitize() const;

    bool operator==(const Access&) const = default;
};

constexpr Access Access::Sanitize() const {
    if (inactive) return {.inactive = true};
    Access result = *this;
    result.admin |= result.setup;
    result.selfPassword |= result.admin;
    result.savePreset |= result.admin;
    result.writePreset |= result.savePreset;
    result.loadPreset |= result.writePreset;
    result.viewPreset |= result.writePreset;
    return result;
}

inline constexpr Access kNoAccess{.inactive = true};
inline constexpr Access kAdministrator = Access{.admin = true}.Sanitize();

/// One right under its two names.
struct Right {
    char letter;
    std::string_view name;
    bool Access::*flag;
};

/// In the order of the text form.
inline constexpr Right kRights[] = {
    {'S', "Setup", &Access::setup},
    {'A', "Admin", &Access::admin},
    {'x', "LoadPreset", &Access::loadPreset},
    {'v', "ViewPreset", &Access::viewPreset},
    {'w', "WritePreset", &Access::writePreset},
    {'s', "SavePreset", &Access::savePreset},
    {'p', "SelfPassword", &Access::selfPassword},
    {'-', "Inactive", &Access::inactive},
};

}  // namespace vantik::perm
