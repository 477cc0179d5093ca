#pragma once

#include "vars/webxml/record.h"

namespace vantik::webhtml {

/// Templates hold no logic, so this adds to the screens the fields that say how each part is drawn where it stands:
/// merged bypass paths, element ids within columns and groups, wrappers.
/// @throws vars::CDescriptionError for a switch that has fewer than two values.
void LayOut(webxml::Record& screens);

}  // namespace vantik::webhtml
