#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/json_helpers.h"
#include "support/log_capture.h"
#include "support/tcp_client.h"
#include "vantik/vantik.h"

// An instance as a host has it, through the C interface alone.

namespace vantik {

using Parameters = std::unique_ptr<vantik_Parameters, decltype(&vantik_FreeParameters)>;

inline Parameters MakeParameters(std::initializer_list<std::pair<std::string, std::string>> values = {}) {
    Parameters parameters(vantik_NewParameters(), vantik_FreeParameters);
    for (const auto& [key, value] : values) vantik_SetParameter(parameters.get(), key.c_str(), value.c_str());
    return parameters;
}

class CTestClient {
public:
    explicit CTestClient(vantik_Process* process) : client_(vantik_NewClient(process), vantik_DeleteClient) {}

    /// The answer's text.
    std::string Ask(const std::string& request, uint32_t* changed = nullptr) const {
        const std::unique_ptr<char, decltype(&vantik_FreeJsonAnswer)> answer(
            vantik_ProcessJson(client_.get(), request.c_str(), changed), vantik_FreeJsonAnswer);
        return answer.get();
    }

    /// Runs a command that must not fail.
    void Do(const std::string& request) const {
        const std::string answer = Ask(request);
        EXPECT_FALSE(answer.empty() || answer.starts_with(R"({"ERROR")")) << request << " gave " << answer;
    }

    /// The JSON text of the model's value at a dotted path.
    std::string Get(std::string_view path) const {
        const std::string request = Concat(R"({"get":{")", Split(path, '.').front(), R"(":null}})");
        return PrintJson(At(Parsed(Ask(request)), Concat("get.", path)));
    }

private:
    std::unique_ptr<vantik_Client, decltype(&vantik_DeleteClient)> client_;
};

/// With its update thread running.
class CTestInstance {
    struct Unchecked {};

    CTestInstance(Unchecked, const std::string& storage, const Parameters& parameters, uint32_t framesPerChunk,
                  uint16_t jsonPort)
        : process_(vantik_InitProcess3(storage.c_str(), parameters.get(), framesPerChunk), vantik_ExitProcess),
          jsonPort_(jsonPort) {
        if (!process_) throw std::runtime_error("no instance");
        updateThread_ = std::jthread(vantik_StartUpdateThread, process_.get(), jsonPort);
    }

public:
    explicit CTestInstance(const std::string& storage = {}, const Parameters& parameters = MakeParameters(),
                           uint32_t framesPerChunk = 0, uint16_t jsonPort = 0)
        : CTestInstance(Unchecked{}, storage, parameters, framesPerChunk, jsonPort) {
        EXPECT_EQ(vantik_WaitUpdateThreadReady(process_.get(), 10000), 0);
    }

    /// Serving JSON commands on a port found free, which `JsonPort` gives. A port that another program took first is
    /// tried again with a new instance, since each starts its update thread once; any other failure fails the test.
    static CTestInstance ServingJson(const std::string& storage = {}, const Parameters& parameters = MakeParameters()) {
        std::unique_ptr<CTestInstance> instance;
        const auto listen = [&](uint16_t port) {
            instance.reset();  // it has ended, and saved, before the next reads the same storage
            instance.reset(new CTestInstance(Unchecked{}, storage, parameters, 0, port));
            return vantik_WaitUpdateThreadReady(*instance, 10000) == 0;
        };
        EXPECT_TRUE(ListenOnFreePort(listen)) << "the JSON port does not listen";
        return std::move(*instance);
    }

    operator vantik_Process*() const { return process_.get(); }
    uint16_t JsonPort() const { return jsonPort_; }

    /// Processes the whole chunks of interleaved stereo.
    std::vector<float> Process(std::vector<float> samples) const {
        const size_t chunk = size_t{2} * vantik_GetProcessChunkFrames(*this);
        samples.resize(samples.size() / chunk * chunk);
        for (size_t at = 0; at < samples.size(); at += chunk) {
            std::copy_n(&samples[at], chunk, vantik_GetBufferIn(*this));
            vantik_ProcessAudio(*this, nullptr, nullptr);
            std::copy_n(vantik_GetBufferOut(*this), chunk, &samples[at]);
        }
        return samples;
    }

private:
    std::jthread updateThread_;  // joined after the instance has ended
    std::unique_ptr<vantik_Process, decltype(&vantik_ExitProcess)> process_;
    uint16_t jsonPort_ = 0;
};

struct WebServerPorts {
    int64_t id = -1;
    uint16_t http = 0;
    uint16_t https = 0;
};

/// Starts a web server whose every side in `sides` listens on a port found free, and returns its id and ports; a side
/// left out is given port 0. Where another program took a port first the server is stopped and started again on new
/// ports, and any other failure fails the test. A taken port is told from the server's log where the test passes its
/// capture, else by binding the port.
inline WebServerPorts StartWebServerOnPorts(const std::function<int64_t(uint16_t http, uint16_t https)>& start,
                                            int sides, const CLogCapture* log = nullptr,
                                            const std::function<uint16_t()>& pick = FreePort) {
    const std::string inUse = Concat(" failed: ", std::make_error_code(std::errc::address_in_use).message());
    WebServerPorts server;
    size_t linesBefore = 0;
    const auto listen = [&](uint16_t port) {
        server.http = sides & VANTIK_WEBSERVER_HTTP ? port : 0;
        server.https = sides & VANTIK_WEBSERVER_HTTPS ? (server.http ? pick() : port) : 0;
        linesBefore = log ? log->Lines().size() : 0;
        server.id = start(server.http, server.https);
        if (vantik_Webserver_Status(server.id) == sides) return true;
        EXPECT_EQ(vantik_Webserver_Stop(server.id, 10000), 0);
        return false;
    };
    const auto loggedInUse = [&] {
        const auto lines = log->Lines();
        return std::any_of(lines.begin() + static_cast<ptrdiff_t>(std::min(linesBefore, lines.size())), lines.end(),
                           [&](const CLogCapture::Line& line) {
                               return line.severity == Severity::Warn &&
                                      line.text.find("server listening to ") != std::string::npos &&
                                      line.text.find(inUse) != std::string::npos;
                           });
    };
    const auto taken = [&](uint16_t) {
        if (log) return loggedInUse();
        return (server.http && IsPortTaken(server.http)) || (server.https && IsPortTaken(server.https));
    };
    const bool listens = ListenOnFreePort(listen, taken, pick).has_value();
    EXPECT_TRUE(listens) << "the web server does not listen" << (log ? ": " + log->Text() : "");
    return listens ? server : WebServerPorts{};
}

struct StartedWebServer {
    int64_t id = -1;
    uint16_t port = 0;
};

/// The same for a server with one side, HTTP or HTTPS, whose port `start` is given.
inline StartedWebServer StartWebServer(const std::function<int64_t(uint16_t port)>& start,
                                       int side = VANTIK_WEBSERVER_HTTP, const CLogCapture* log = nullptr,
                                       const std::function<uint16_t()>& pick = FreePort) {
    const auto server = StartWebServerOnPorts([&](uint16_t http, uint16_t https) { return start(http ? http : https); },
                                              side, log, pick);
    return {server.id, server.http ? server.http : server.https};
}

/// Interleaved stereo with another tone in each channel.
inline std::vector<float> TwoTones(size_t frames, float amplitude = 0.25f) {
    std::vector<float> samples(2 * frames);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = amplitude * static_cast<float>(std::sin(static_cast<double>(i) * (i % 2 ? 0.07 : 0.02)));
    }
    return samples;
}

}  // namespace vantik
