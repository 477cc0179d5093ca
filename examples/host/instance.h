#pragma once

#include <vantik/vantik.h>

#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "options.h"

/// A running instance with its update thread. Destruction saves the state.
class CInstance {
public:
    explicit CInstance(const Options& options);

    vantik_Process* Get() const { return process_.get(); }

    /// Feeds any number of interleaved stereo samples and returns those that are ready, valid until the next call.
    std::span<const float> Process(std::span<const float> samples);

private:
    void SelectPreset(const std::string& name);

    // In this order, the instance ends first; that stops the thread, which can then be joined.
    std::jthread updateThread_;
    std::unique_ptr<vantik_Process, decltype(&vantik_ExitProcess)> process_;
    std::vector<float> ready_;
};
