#pragma once

#include <string>

#include "vars/vars/process.h"

namespace vantik::vars {

/// The text that stands for an item of an enumeration in JSON: its name, or else its id.
const std::string& GetName(const Element& item);

/// The text shown for an item of an enumeration: its title, or else its name.
const std::string& GetTitle(const Element& item);

/// An attribute of a variable's scale, such as "min", unless the variable overrides it. Empty without a scale.
/// @throws CDescriptionError when the scale is needed and does not exist.
const std::string& GetScaleAttribute(const CProcess& process, const Element& var, const std::string& attribute);

/// The first value that a variable of the struct gives to an attribute, such as "dims"; else empty.
const std::string& FindFirst(const Element& structure, std::string_view attribute);

/// The length in bytes of the longest text that the variable can show; -1 when there is no bound.
int GetMaxString(const CProcess& process, const Element& var);

}  // namespace vantik::vars
