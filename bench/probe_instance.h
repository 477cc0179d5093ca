#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "vantik/vantik.h"

namespace vantik::bench {

/// An instance as a host has it, with its update thread. `parameters` may hold plug-ins to load.
class CInstance {
public:
    explicit CInstance(int chunkFrames, vantik_Parameters* parameters = nullptr) {
        const std::unique_ptr<vantik_Parameters, decltype(&vantik_FreeParameters)> defaults(
            parameters ? nullptr : vantik_NewParameters(), vantik_FreeParameters);
        process_.reset(vantik_InitProcess3("", parameters ? parameters : defaults.get(), chunkFrames));
        if (!process_) throw std::runtime_error("no instance");
        updateThread_ = std::jthread(vantik_StartUpdateThread, process_.get(), 0);
        if (vantik_WaitUpdateThreadReady(process_.get(), 10000) != 0) throw std::runtime_error("no update thread");
        client_.reset(vantik_NewClient(process_.get()));
    }

    /// True when the answer is neither empty nor an error.
    bool Do(const std::string& request) const {
        const std::string text = Ask(request);
        return !text.empty() && !text.starts_with(R"({"ERROR")");
    }

    std::string Ask(const std::string& request) const {
        const std::unique_ptr<char, decltype(&vantik_FreeJsonAnswer)> answer(
            vantik_ProcessJson(client_.get(), request.c_str(), nullptr), vantik_FreeJsonAnswer);
        return answer ? answer.get() : "";
    }

    vantik_Process* Process() const { return process_.get(); }

private:
    std::jthread updateThread_;  // joined after the instance has ended
    std::unique_ptr<vantik_Process, decltype(&vantik_ExitProcess)> process_{nullptr, vantik_ExitProcess};
    std::unique_ptr<vantik_Client, decltype(&vantik_DeleteClient)> client_{nullptr, vantik_DeleteClient};
};

}  // namespace vantik::bench
