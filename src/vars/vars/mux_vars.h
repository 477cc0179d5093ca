#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vars/vars/process.h"

namespace vantik::vars {

/// Merges the descriptions of an instance's plug-ins into its own, text in and text out.
class CMuxVars {
public:
    /// Nothing, with the reason in the log, when the instance's description cannot be used.
    static std::optional<CMuxVars> Create(std::string_view description);

    /// Adds a plug-in at the lowest insert point of its mask. After a failure the description is as it was.
    bool Add(const std::string& pluginName, std::string_view description, std::int32_t insertPoints);

    /// Why the last Add failed; empty when it did not.
    const std::string& Error() const { return error_; }

    /// The description as merged so far.
    std::string Get() const { return process_.ToXml(); }

private:
    explicit CMuxVars(std::string_view description) : process_(description) {}

    CProcess process_;
    std::string error_;
};

}  // namespace vantik::vars
