/*
 * Carries out the preset commands of a request: each checks the shape of `request.argument`, calls
 * the preset store and returns a result. Some commands also replace `request.argument` with their
 * answer, so names read from it as views must be used before that or copied first. Loading
 * commands pass through `WentOnAir`, which saves the on-air state and sets `request.changed`;
 * saving and renaming set that flag through `Changed`.
 */
#include <array>
#include <span>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "control/commands.h"
#include "params/json_read.h"
#include "storage/factory_presets.h"
#include "storage/preset_exchange.h"

namespace vantik::commands {
namespace {

CPreset& Presets(const Request& request) {
    return request.controller.Model().Presets();
}

JsonResult NeedsAString() {
    return JsonResult::Failure("needs a string");
}

JsonResult NeedsMembers(const Json& argument, std::initializer_list<std::string_view> keys) {
    if (!argument.IsObject()) return JsonResult::Failure("needs an object");
    // Only presence is checked here. A member of the wrong type is found later by `FindString`, so
    // the two cases get different messages.
    for (const std::string_view key : keys) {
        if (!FindMember(argument, key)) return JsonResult::Failure(Concat("missing '", key, "' member"));
    }
    return {};
}

/// Logs the outcome of an operation; the text of a failure is followed by its reason.
JsonResult Report(JsonResult result, std::string_view success, std::string_view failure = {}) {
    // An empty text switches off its log line. The result is passed through unchanged, which lets
    // a call be wrapped where it is returned.
    if (result && !success.empty()) VANTIK_LOG(Verb4) << success;
    if (!result && !failure.empty()) VANTIK_LOG(Error) << failure << ":" << result.FormatMessage();
    return result;
}

JsonResult Changed(Request& request, JsonResult result) {
    // A failure clears the flag as well, so it mirrors this result whatever it held before.
    request.changed = result.ok;
    return result;
}

/// What follows every load.
JsonResult WentOnAir(Request& request, JsonResult result) {
    // The on-air state is saved only after a successful load; a failed one leaves the saved state
    // alone.
    if (result) Presets(request).SaveOnAir();
    return Changed(request, std::move(result));
}

/// A name that a preset is to bear. Names that are already given, as to `load`, are not held to it.
JsonResult CheckNewName(std::string_view name, std::string_view key = {}) {
    // The lower bound is 0, so an empty name passes. `key` names the member that held the name and
    // goes into the path of the failure; it stays empty when the argument itself is the name.
    JsonResult result = CheckLength(name, {0, kMaxPresetNameBytes});
    if (!result && !key.empty()) result.PushPath(key);
    return result;
}

/// One request makes at most one preset of each factory preset, the most that the browser asks for at once. The
/// answer, and the time that the update thread spends on it, stay small.
JsonResult CheckNewCount(std::size_t count) {
    const std::size_t most = GetFactoryPresets().size();
    if (count <= most) return {};
    VANTIK_LOG(Error) << "Can not create " << count << " presets at once";
    return JsonResult::Failure(
        Concat("Failed to create preset: can not create more than ", std::to_string(most), " presets at once"));
}

/// A failure still tells in its answer which presets were made before it.
void TellCreated(Request& request, const std::vector<std::string>& created) {
    Json names = JsonArray();
    for (const std::string& made : created) PushBack(names, made);
    AddMember(request.failureDetails, "created", std::move(names));
}

/// Makes a preset of each factory name.
JsonResult NewFromFactories(Request& request, std::span<const std::string_view> factories,
                            std::optional<std::string_view> name, std::vector<std::string>& created) {
    // One factory name may stand for several presets, so the counts are added up first. A request
    // that is too large is thus refused before a single preset is made.
    std::size_t count = 0;
    for (const std::string_view factory : factories) count += CPresetExchange::CountNew(factory);
    if (JsonResult result = CheckNewCount(count); !result) return result;

    for (const std::string_view factory : factories) {
        JsonResult result = Report(Presets(request).New(factory, name, created), {},
                                   Concat("Can not create new preset ", name.value_or(""), "from ", factory));
        // The first failure ends the loop. Presets made before it are not removed, which is why
        // the answer has to list them.
        if (!result) {
            TellCreated(request, created);
            return result;
        }
    }
    return {};
}

JsonResult NewAndLoad(Request& request) {
    if (!FindMember(request.argument, "name") || !FindMember(request.argument, "factory")) {
        VANTIK_LOG(Error) << "Can not create new preset bad format missing name or factory";
        return JsonResult::Failure("missing name or factory");
    }
    // Both are views into `request.argument`, which must therefore stay as it is until the presets
    // are made.
    const auto wanted = FindString(request.argument, "name");
    const auto factory = FindString(request.argument, "factory");
    if (!wanted || !factory) return NeedsAString();
    if (JsonResult result = CheckNewName(*wanted, "name"); !result) return result;

    std::vector<std::string> created;
    if (JsonResult result = NewFromFactories(request, std::array{*factory}, *wanted, created); !result) return result;

    // Of several presets made from one factory name, the last is loaded. This is a copy, as it is
    // needed after `created` and the argument have played their part.
    const std::string name = created.empty() ? "" : created.back();
    TellCreated(request, created);  // for a load that fails
    JsonResult result =
        Report(Presets(request).Load(name), "Load new preset " + name, "Can not load new preset " + name);
    // The answer takes the place of the argument, in the form {"name": ...}, and is set before the
    // outcome of the load is looked at.
    request.argument = JsonObject("name", name);
    return WentOnAir(request, std::move(result));
}

JsonResult NewFromEach(Request& request) {
    std::vector<std::string_view> factories;
    for (const Json& factory : request.argument.GetArray()) {
        if (!factory.IsString()) {
            VANTIK_LOG(Error) << "Can not create new preset bad factory format";
            break;
        }
        factories.push_back(StringOf(factory));
    }
    std::vector<std::string> created;
    if (JsonResult result = NewFromFactories(request, factories, std::nullopt, created); !result) return result;

    // The argument can be replaced only now, because `factories` points into it. The answer lists
    // the made presets in order; none of them is loaded.
    Json names = JsonArray();
    for (const std::string& name : created) PushBack(names, name);
    request.argument = std::move(names);
    return {};
}

/// One name, or an array of them.
std::optional<std::vector<std::string>> NameList(const Json& argument) {
    if (argument.IsString()) return std::vector{std::string(StringOf(argument))};
    if (!argument.IsArray()) return std::nullopt;

    std::vector<std::string> names;
    for (const Json& name : argument.GetArray()) {
        // One bad entry rejects the whole list, so ["a", 3] deletes nothing, not even "a". An
        // empty array is accepted and gives an empty list.
        if (!name.IsString()) {
            VANTIK_LOG(Error) << "Can not delete preset bad format";
            return std::nullopt;
        }
        names.emplace_back(StringOf(name));
    }
    return names;
}

}  // namespace

JsonResult Save(Request& request) {
    // Null means the preset that is on air. It must be tested first, because the string check
    // below would refuse it.
    if (request.argument.IsNull()) {
        return Changed(request, Report(Presets(request).Save(), "Saved onair preset", "Can not save onair preset"));
    }
    if (!request.argument.IsString()) return NeedsAString();
    const std::string name(StringOf(request.argument));
    if (JsonResult result = CheckNewName(name); !result) return result;
    return Changed(request, Report(Presets(request).Save(name), "Saved preset " + name, "Can not save preset " + name));
}

JsonResult Load(Request& request) {
    if (!request.argument.IsString()) return NeedsAString();
    const std::string name(StringOf(request.argument));
    return WentOnAir(request,
                     Report(Presets(request).Load(name), "Reloaded preset " + name, "Can not load preset " + name));
}

JsonResult FactoryLoad(Request& request) {
    if (!request.argument.IsString()) return NeedsAString();
    const std::string name(StringOf(request.argument));
    // No failure text is given, so a failure reaches the caller through the result but is not
    // logged here.
    return WentOnAir(request, Report(Presets(request).Load(name, name), "Loaded factory preset " + name));
}

JsonResult Delete(Request& request) {
    const auto names = NameList(request.argument);
    if (!names) return JsonResult::Failure("needs a string or array of string");
    // All names go down in one call with one outcome, so the answer does not tell which of them
    // failed.
    if (!Presets(request).Delete(*names)) return LoggedFailure("Can not delete preset ");
    VANTIK_LOG(Verb4) << "Deleted preset";
    return {};
}

JsonResult Rename(Request& request) {
    if (JsonResult result = NeedsMembers(request.argument, {"preset", "name"}); !result) return result;
    const auto from = FindString(request.argument, "preset");
    const auto to = FindString(request.argument, "name");
    if (!from || !to) return NeedsAString();
    // Only the new name is held to the length limit, so a preset whose present name is too long
    // can still be renamed.
    if (JsonResult result = CheckNewName(*to, "name"); !result) return result;
    return Changed(request, Report(Presets(request).Rename(*from, *to), Concat("Rename preset:", *from, " to ", *to)));
}

JsonResult Import(Request& request) {
    if (JsonResult result = NeedsMembers(request.argument, {"preset", "content"}); !result) return result;
    const auto name = FindString(request.argument, "preset");
    if (!name) return NeedsAString();
    if (JsonResult result = CheckNewName(*name, "preset"); !result) return result;
    // `NeedsMembers` has found this member, so the pointer is not null. Its type is not checked
    // here.
    const Json& content = *FindMember(request.argument, "content");
    return Report(Presets(request).Import(*name, content), Concat("Import preset:", *name));
}

JsonResult Export(Request& request) {
    if (!request.argument.IsString()) return NeedsAString();
    // A copy, because `Export` is also handed `request.argument` itself and the name is still
    // needed for the log.
    const std::string names(StringOf(request.argument));
    return Report(Presets(request).Export(names, request.argument), "export preset:" + names);
}

JsonResult ExportFactory(Request& request) {
    if (!request.argument.IsString()) return NeedsAString();
    const std::string names(StringOf(request.argument));
    // "onair" stands in for an empty name in the log only; the call gets the empty name.
    return Report(Presets(request).ExportFactory(names, request.argument),
                  "Export Factory preset:" + (names.empty() ? "onair" : names));
}

JsonResult New(Request& request) {
    // The shape picks the variant: an object with "name" and "factory" makes a preset and loads
    // it, while an array of factory names only makes presets.
    if (request.argument.IsObject()) return NewAndLoad(request);
    if (request.argument.IsArray()) return NewFromEach(request);
    VANTIK_LOG(Error) << "Can not create new preset bad format";
    return JsonResult::Failure("bad format");
}

}  // namespace vantik::commands
