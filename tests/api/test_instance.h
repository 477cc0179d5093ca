#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/json_helpers.h"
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
public:
    explicit CTestInstance(const std::string& storage = {}, const Parameters& parameters = MakeParameters(),
                           uint32_t framesPerChunk = 0, uint16_t jsonPort = 0)
        : process_(vantik_InitProcess3(storage.c_str(), parameters.get(), framesPerChunk), vantik_ExitProcess) {
        if (!process_) throw std::runtime_error("no instance");
        updateThread_ = std::jthread(vantik_StartUpdateThread, process_.get(), jsonPort);
        EXPECT_EQ(vantik_WaitUpdateThreadReady(process_.get(), 10000), 0);
    }

    operator vantik_Process*() const { return process_.get(); }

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
};

/// Interleaved stereo with another tone in each channel.
inline std::vector<float> TwoTones(size_t frames, float amplitude = 0.25f) {
    std::vector<float> samples(2 * frames);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = amplitude * static_cast<float>(std::sin(static_cast<double>(i) * (i % 2 ? 0.07 : 0.02)));
    }
    return samples;
}

}  // namespace vantik
