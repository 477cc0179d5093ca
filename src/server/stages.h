#pragma once

#include "server/router.h"

namespace vantik::server {

/// Answers a request. Around its route run, from the outside in: recovery, compression, the cookie session, the
/// protection against cross-site requests, the entity tags and the identification of the visitor.
http::Response RunStages(Backend& backend, const CRouter& router, const http::Request& request);

}  // namespace vantik::server
