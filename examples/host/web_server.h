#pragma once

#include <vantik/vantik.h>

#include "options.h"

/// The control surface of an instance, on the ports of the options. It must end before the instance does.
class CWebServer {
public:
    CWebServer(const Options& options, vantik_Process* process);
    ~CWebServer();
    CWebServer(const CWebServer&) = delete;
    CWebServer& operator=(const CWebServer&) = delete;

private:
    int64_t id_;
};
