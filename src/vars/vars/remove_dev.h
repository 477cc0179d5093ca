#pragma once

#include "vars/vars/process.h"

namespace vantik::vars {

/// Strips what is marked for development, and the controls and conditions that referred to it.
/// @throws CDescriptionError when a condition holds a malformed absolute path.
void RemoveDev(CProcess& process);

}  // namespace vantik::vars
