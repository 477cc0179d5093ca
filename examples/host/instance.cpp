/*
 * Wraps the library's C interface in an object that starts a processor, runs its update thread and
 * passes audio through it. The constructor creates the process, starts the thread, waits until it
 * is ready and only then sends a preset command. Failures become exceptions, and the members then
 * clean up what was already started.
 */
#include "instance.h"

#include <stdexcept>
#include <string_view>

namespace {

constexpr int kStartTimeoutMs = 10000;

vantik_Process* CreateProcess(const Options& options) {
    vantik_Parameters* parameters = vantik_NewParameters();
    if (!options.live) {
        vantik_SetParameter(parameters, "FILE_MODE", "0");  // of unknown length
        vantik_SetParameter(parameters, "STATE_RO", "1");   // a live instance may use the same storage
    }
    vantik_Process* process = vantik_InitProcess3(options.storage.c_str(), parameters, options.chunkFrames);
    // Freed before the result is checked, so a failed start does not leak the parameters.
    vantik_FreeParameters(parameters);
    if (!process) throw std::runtime_error("cannot create the processor");
    return process;
}

std::string JsonString(std::string_view text) {
    std::string quoted = "\"";
    for (const char letter : text) {
        if (letter == '"' || letter == '\\') quoted += '\\';
        quoted += letter;
    }
    return quoted + '"';
}

bool RunCommand(vantik_Process* process, std::string_view command, std::string_view argument) {
    const std::string request = "{" + JsonString(command) + ":" + JsonString(argument) + "}";
    vantik_Client* client = vantik_NewClient(process);
    char* answer = vantik_ProcessJson(client, request.c_str(), nullptr);
    // The view points into `answer`, so the verdict has to be reached before the answer is freed.
    // A null answer counts as failure.
    const bool ok = answer && std::string_view(answer).starts_with(R"({"OK")");
    vantik_FreeJsonAnswer(answer);
    vantik_DeleteClient(client);
    return ok;
}

}  // namespace

CInstance::CInstance(const Options& options) : process_(nullptr, vantik_ExitProcess) {
    const int severity = options.verbose ? VANTIK_LOG_VERB5 : options.live ? VANTIK_LOG_INFO : VANTIK_LOG_FATAL;
    vantik_SetLogSeverity(severity);

    process_.reset(CreateProcess(options));
    updateThread_ = std::jthread(vantik_StartUpdateThread, Get(), options.jsonPort);
    if (vantik_WaitUpdateThreadReady(Get(), kStartTimeoutMs) != 0) {
        throw std::runtime_error("cannot start the processor");
    }

    if (!options.preset.empty()) {
        vantik_SetLogSeverity(VANTIK_LOG_NONE);  // one of the two attempts is expected to fail
        SelectPreset(options.preset);
        vantik_SetLogSeverity(severity);
    }
}

void CInstance::SelectPreset(const std::string& name) {
    // The stored presets are tried first, so one of them hides a factory preset of the same name.
    if (!RunCommand(Get(), "load", name) && !RunCommand(Get(), "factoryload", name)) {
        throw std::runtime_error("unknown preset " + JsonString(name));
    }
}

std::span<const float> CInstance::Process(std::span<const float> samples) {
    ready_.clear();
    while (!samples.empty()) {
        // Returns the frames that did not fit; they are the tail of the input and are offered
        // again. If 1000 of 4096 frames are refused, the last 2000 samples remain.
        const size_t refused = vantik_AddAudio(Get(), samples.data(), samples.size() / 2, VANTIK_FORMAT_F32_LE);
        samples = samples.last(2 * refused);

        // Output is fetched in every round, which makes room for the refused rest. The loop ends
        // once all input is accepted, so the result may be shorter or longer than the input, or
        // empty.
        const size_t frames = vantik_GetOutputCount(Get());
        if (frames == 0) continue;
        ready_.resize(ready_.size() + 2 * frames);
        vantik_GetAudio(Get(), std::span(ready_).last(2 * frames).data(), frames, VANTIK_FORMAT_F32_LE);
    }
    return ready_;
}
