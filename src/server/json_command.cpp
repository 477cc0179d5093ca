/*
 * Turns the short forms of a command into one line of JSON. A parameter becomes an object with a
 * single member. A path is split at its slashes, its first piece picks a row of kPathForms, and
 * that row's function takes the value off the end; the pieces left over become nested objects
 * around it. The text is printed from a JSON tree and not pasted together, so quotes in a name or
 * value cannot change its structure.
 */
#include "server/json_command.h"

#include <cmath>
#include <ranges>

#include "base/json.h"
#include "base/parse_whole.h"
#include "base/text.h"
#include "server/rights_filter.h"
#include "tools/tlog/tlog.h"

namespace vantik::server {
namespace {

using Arguments = std::vector<std::string_view>;

template <class Number>
std::optional<Number> ReadNumber(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    const auto number = ParseWhole<Number>(text);
    // JSON has no way to write infinity or NaN, so a text that parses to one of them is not taken
    // as a number.
    return number && std::isfinite(*number) ? number : std::nullopt;
}

Json NumberOrText(std::string_view text) {
    // Whole numbers are tried first, so "-20" stays an integer, "2.5" becomes a real number and
    // "abc" remains text.
    if (const auto whole = ReadNumber<int64_t>(text)) return Json(*whole);
    if (const auto real = ReadNumber<double>(text)) return Json(*real);
    return MakeJson(text);
}

std::string_view TakeLast(Arguments& arguments) {
    // The view points into the path's text and not into the vector, so it outlives the pop.
    const std::string_view last = arguments.back();
    arguments.pop_back();
    return last;
}

// Each of these takes a command's value from the end of the arguments, leaving the path to it.
// The value is missing when there are too few.

std::optional<Json> TakeNull(Arguments& arguments) {
    if (!arguments.empty() && (arguments.back() == "nil" || arguments.back() == "null")) arguments.pop_back();
    return Json();
}

std::optional<Json> TakeSetting(Arguments& arguments) {
    // One piece must remain as the path: "set/5" is refused, while "set/gain/5" gives
    // {"set":{"gain":5}}.
    if (arguments.size() < 2) return std::nullopt;
    return NumberOrText(TakeLast(arguments));
}

std::optional<Json> TakeName(Arguments& arguments) {
    if (arguments.empty()) return std::nullopt;
    return MakeJson(TakeLast(arguments));
}

std::optional<Json> TakeCount(Arguments& arguments) {
    // The count is optional: "undo/3" gives {"undo":3} and "undo" gives {"undo":1}. A last piece
    // that is no number stays in the path.
    const auto count = arguments.empty() ? std::nullopt : ReadNumber<int32_t>(arguments.back());
    if (count) arguments.pop_back();
    return Json(count.value_or(1));
}

std::optional<Json> TakeTwoNames(Arguments& arguments) {
    if (arguments.size() < 2) return std::nullopt;
    // The new name stands last and has to come off first: "rename/Old/New" yields "Old" as the
    // preset and "New" as the name.
    const std::string_view name = TakeLast(arguments);
    return JsonObject("preset", TakeLast(arguments), "name", name);
}

struct PathForm {
    std::string_view command;
    std::optional<Json> (*takeValue)(Arguments&);
    std::string_view complaint = {};  ///< about too few arguments; "%s" is the command
};

constexpr std::string_view kNeedsName = "Command %s needs a preset name";

// Rows without a complaint use functions that always produce a value, so the warning about missing
// arguments cannot arise for them.
constexpr PathForm kPathForms[] = {
    {"get", TakeNull},
    {"change", TakeNull},
    {"set", TakeSetting, "Command set need a path and value"},
    {"load", TakeName, kNeedsName},
    {"save", TakeName, kNeedsName},
    {"delete", TakeName, kNeedsName},
    {"export", TakeName, kNeedsName},
    {"factoryload", TakeName, kNeedsName},
    {"undo", TakeCount},
    {"redo", TakeCount},
    {"rename", TakeTwoNames, "process JSON rename needs more info"},
};

}  // namespace

std::string CommandFromParameter(std::string_view name, std::string_view value) {
    // Only the very first character decides, so a number such as 5 is passed on as the text "5". A
    // value that starts like JSON but does not parse makes the whole command unreadable.
    auto argument = value.find_first_of("{[\"") == 0 ? ParseJson(value) : std::optional(MakeJson(value));
    return argument ? PrintJson(JsonObject(name, std::move(*argument))) : std::string(kUnreadableCommand);
}

std::string CommandFromPath(std::string_view path, std::string_view logHeader) {
    Arguments pieces = Split(path, '/');
    const auto form = std::ranges::find(kPathForms, pieces.front(), &PathForm::command);
    if (form == std::end(kPathForms)) return {};
    // Each piece can add a level of nesting, so the length is checked before anything is built.
    if (pieces.size() > kMaxJsonDepth) return std::string(kUnreadableCommand);

    pieces.erase(pieces.begin());
    auto value = form->takeValue(pieces);
    if (!value) {
        tlog::Level(Severity::Warn, logHeader, ReplaceAll(form->complaint, "%s", form->command));
        return std::string(kUnreadableCommand);
    }
    // Wrapping goes from the inside out: for settings, gain, in and the value -20, {"in":-20}
    // comes first, then "gain" around it, then "settings".
    for (const std::string_view name : std::views::reverse(pieces)) *value = JsonObject(name, std::move(*value));
    return PrintJson(JsonObject(form->command, std::move(*value)));
}

}  // namespace vantik::server
