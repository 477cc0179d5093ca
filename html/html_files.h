#pragma once

#include "base/embedded_file.h"

namespace vantik {

/// The browser control surface. Each file is named by its address below the server's root: "lib/ws.js".
EmbeddedFiles HtmlFiles();

}  // namespace vantik
