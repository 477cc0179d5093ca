// Each line of the input is a file: its name, a blank and its content. Those before the first empty line are found at
// the start, on top of a small storage; the others are written while the instance runs. No content removes a file.

#include "base/text.h"
#include "fuzz/instance.h"
#include "fuzz/target.h"

namespace vantik::fuzz {
namespace {

/// What was read from the files is put to use. The new name at the end brings back a state file that was removed.
constexpr std::string_view kCommands[] = {
    R"({"change":null})",         R"({"undo":2})",      R"({"redo":2})",
    R"({"export":"Talk"})",       R"({"load":"Talk"})", R"({"undo":null})",
    R"({"_auth":{"list":null}})", R"({"save":"Last"})",
};

}  // namespace

void Try(std::string_view input) {
    const auto [atStart, later] = Cut(input, "\n\n");

    Files files = SmallStorage();
    for (const std::string_view line : Split(atStart, '\n')) {
        const auto [name, content] = Cut(line, " ");
        files[std::string(name)] = content;
        if (content.empty()) files.erase(std::string(name));
    }
    CInstance instance(files, {{"STATE_ONAIR", Contains(input, "main.onair") ? "main" : ""}});

    for (const std::string_view line : Split(later, '\n')) {
        const auto [name, content] = Cut(line, " ");
        instance.ChangeFile(std::string(name), content);
    }
    for (const std::string_view command : kCommands) instance.Ask(command);
    instance.RequireFitForAir();
}

}  // namespace vantik::fuzz
