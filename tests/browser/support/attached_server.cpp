// attached_server HTTP_PORT JSON_PORT: serves the pages of the instance at JSON_PORT until its input ends, or ends
// at once with 1 when it cannot listen to HTTP_PORT.

#include <vantik/vantik.h>

#include <iostream>
#include <limits>
#include <string>

int main(int argc, char** argv) {
    constexpr int kStopTimeoutMs = 5000;
    if (argc != 3) return 2;

    const auto server = vantik_Webserver_tcp(std::stoi(argv[1]), 0, "127.0.0.1", std::stoi(argv[2]));
    if (vantik_Webserver_Status(server) != VANTIK_WEBSERVER_HTTP) {  // another program took the port
        vantik_Webserver_Stop(server, kStopTimeoutMs);
        return 1;
    }
    std::cin.ignore(std::numeric_limits<std::streamsize>::max());
    vantik_Webserver_Stop(server, kStopTimeoutMs);
}
