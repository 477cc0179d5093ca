/*
 * Runs a controller on files in memory and checks that whatever a target did to it left it usable.
 * Requests go through one conversation, and file changes go to the storage first and then to the
 * controller as an event. The final check plays audio, reads the model, saves the state and starts
 * a second instance on the saved files to compare the values.
 */
#include "fuzz/instance.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/text.h"
#include "fuzz/target.h"
#include "support/json_helpers.h"

namespace vantik::fuzz {
namespace {

constexpr uint32_t kChunkFrames = 64;

/// A live instance would spend most of its short life clearing the ring of the diversity delay.
constexpr bool kFileMode = true;

}  // namespace

Files SmallStorage() {
    return {
        {"Rock.pst", R"({"presetinfo":{"name":"Rock","factory_name":"Vexmor - Rock"}})"},
        {"Talk.pst", R"({"presetinfo":{"name":"Talk","factory_name":"Vexmor - Natural"}})"},
        {"state.json", R"({"settings":{},"presetinfo":{"name":"Rock","factory_name":"Vexmor - Rock"}})"},
    };
}

CInstance::CInstance(Files files, const CParameters& parameters)
    : parameters_(parameters),
      storage_(std::make_shared<Storage>(std::move(files))),
      controller_(parameters, kChunkFrames, kFileMode, storage_) {
    controller_.InitProcess3Hook();
    client_ = controller_.NewConversation();
}

void CInstance::ChangeFile(const std::string& name, std::string_view content) {
    storage_->Content()[name] = content;
    if (content.empty()) storage_->Remove(name);
    // The event comes after the storage has changed, so a controller that reads the file in
    // response finds the new content.
    controller_.OnFileChanged(content.empty() ? WatchEventKind::Removed : WatchEventKind::Modified, name);
}

std::string CInstance::Ask(std::string_view request) {
    std::string answer = client_->ProcessJson(request).text;
    Require(ParseJson(answer).has_value(), "every answer is JSON", answer);
    return answer;
}

std::string CInstance::Values() {
    return Ask(R"({"get":{"processorname":null,"settings":null,"preset":null,"presetinfo":{"tags":null}}})");
}

void CInstance::RequireFitForAir() {
    RequireFiniteAudio();
    const std::string model = Ask(R"({"change":null})");
    Require(model.starts_with(R"({"change":)"), "the model can be read", model);

    // Must come before `StoredFiles` is copied below, or the second instance would start from an
    // older state.
    Require(controller_.SaveState(), "the state can be saved");
    const std::string before = Values();
    const std::string after = CInstance(StoredFiles(), parameters_).Values();
    // Compares parsed JSON, not the two texts.
    Require(Parsed(before) == Parsed(after), "a restart keeps the values", Concat(before, "\n", after));
}

void CInstance::RequireFiniteAudio() {
    std::array<float, 2 * kChunkFrames> input, output;
    // The square makes the pitch rise along the 128 samples, so the input is not a steady tone.
    for (size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.1f * static_cast<float>(i * i));

    for (int chunk = 0; chunk < 2; ++chunk) {
        controller_.ProcessAudio(input.data(), output.data());
        // Any comparison with NaN is false, so this rejects NaN as well as infinity and samples
        // beyond full scale.
        Require(std::ranges::all_of(output, [](float sample) { return std::abs(sample) <= 1; }), "audio is finite");
    }
}

}  // namespace vantik::fuzz
