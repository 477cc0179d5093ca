#pragma once

namespace vantik::platform {

/// Whether the process runs in a container, where mounted storage may be slow to appear. Probed once.
bool IsInContainer();

}  // namespace vantik::platform
