#pragma once

#include "api/process_handle.h"
#include "webserverdll/web_servers.h"

namespace vantik {

/// The instance as a web server of this library sees it.
LocalWebSource MakeWebSource(CProcessHandle& process);

}  // namespace vantik
