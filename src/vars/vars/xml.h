#pragma once

#include <string>
#include <string_view>

#include "vars/vars/element.h"

namespace vantik::vars {

/// Reads a process description; elements and attributes outside its vocabulary are dropped.
/// @throws CDescriptionError with the line and the column when the text is malformed.
Element ReadXml(std::string_view text);

/// Writes a process description with two blanks for each level and no declaration.
std::string WriteXml(const Element& root);

}  // namespace vantik::vars
