#pragma once

#include "services/event_service.h"
#include "vantik/plugin.h"

namespace vantik {

/// The record that every plug-in is handed: the event service as plain C functions.
const vantik_HostServices& HostServices();

/// What those functions take as their `service`.
vantik_EventService* HandleOf(CEventService& service);

}  // namespace vantik
