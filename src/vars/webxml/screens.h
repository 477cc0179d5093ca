#pragma once

#include "vars/webxml/record.h"

namespace vantik::webxml {

/// Builds the screens of an initialised description, with every variable path resolved. The result has one list for
/// each screen: "Vumeters", "VuPanel", "Work", "Setup", "PresetBar", "StatusBar", "VuTable" and "ChannelBar".
/// @throws vars::CDescriptionError with the first fault.
Record CreateWebXML(const CProcess& process);

}  // namespace vantik::webxml
