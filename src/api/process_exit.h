#pragma once

namespace vantik {

/// Arranges, once, that the host may call `exit` while our threads run. Must come before the first use of OpenSSL.
void PrepareForProcessExit();

}  // namespace vantik
