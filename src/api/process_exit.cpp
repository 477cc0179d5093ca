#include "api/process_exit.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <mutex>

#include "base/log.h"

namespace vantik {
namespace {

/// The host's log callback may be gone by the time the process ends.
void OnProcessExit() {
    SetHostLogCallback(nullptr);
}

}  // namespace

void PrepareForProcessExit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // OpenSSL's own exit handler would free its tables under the web server's threads.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        std::atexit(OnProcessExit);
    });
}

}  // namespace vantik
