#pragma once

#include <pthread.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "host_costs.h"
#include "vantik/vantik.h"

namespace vantik::bench {

/// An instance as a host has it: without storage, with its update thread and one client.
class CInstance {
public:
    CInstance() : process_(vantik_InitProcess(nullptr), vantik_ExitProcess) {
        constexpr int kPatienceMs = 10000;
        updateThread_ = std::jthread(vantik_StartUpdateThread, process_.get(), 0);
        if (vantik_WaitUpdateThreadReady(process_.get(), kPatienceMs) != 0) throw std::runtime_error("no instance");
        client_.reset(vantik_NewClient(process_.get()));
    }

    /// Processes the programme's chunk of that number.
    void Process(const Programme& programme, std::size_t chunk) {
        constexpr std::size_t kSamples = kChunkFrames * kChannels;
        std::copy_n(&programme[chunk * kSamples], kSamples, vantik_GetBufferIn(process_.get()));
        vantik_ProcessAudio(process_.get(), nullptr, nullptr);
    }

    /// Throws when the command fails.
    void Run(const std::string& command) {
        const std::unique_ptr<char, decltype(&vantik_FreeJsonAnswer)> answer(
            vantik_ProcessJson(client_.get(), command.c_str(), nullptr), vantik_FreeJsonAnswer);
        const std::string_view text = answer ? answer.get() : "";
        if (text.empty() || text.starts_with(R"({"ERROR")")) throw std::runtime_error(command + " failed");
    }

    clockid_t UpdateThreadClock() {
        clockid_t clock{};
        pthread_getcpuclockid(updateThread_.native_handle(), &clock);
        return clock;
    }

private:
    std::jthread updateThread_;  // joined after the instance has ended
    std::unique_ptr<vantik_Process, decltype(&vantik_ExitProcess)> process_;
    std::unique_ptr<vantik_Client, decltype(&vantik_DeleteClient)> client_{nullptr, vantik_DeleteClient};
};

}  // namespace vantik::bench
