#pragma once

#include <string>

#include "vars/vars/process.h"

namespace vantik::webhtml {

/// The script that tells the browser the title, the unit and the choices of every variable.
/// @throws vars::CDescriptionError
std::string CreateVariableDescrJSON(const vars::CProcess& process);

}  // namespace vantik::webhtml
