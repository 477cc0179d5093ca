#include "platform/container.h"

#include <unistd.h>

#include <cstdlib>

namespace vantik::platform {

bool IsInContainer() {
    static const bool inContainer = std::getenv("KUBERNETES_SERVICE_HOST") != nullptr ||
                                    access("/.dockerenv", F_OK) == 0 || access("/run/.containerenv", F_OK) == 0;
    return inContainer;
}

}  // namespace vantik::platform
