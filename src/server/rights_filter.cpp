#include "server/rights_filter.h"

#include <algorithm>
#include <span>

#include "tools/tlog/tlog.h"

namespace vantik::server {
namespace {

constexpr size_t kLoggedTextBytes = 200;
/// Everybody may set the preset filters, which are part of everybody's answers. Were there no limit, a visitor without
/// any right could make those answers as long as they liked, for all others.
constexpr size_t kMaxViewerSetBytes = 16 * 1024;

/// One level of a path into a document. The empty name stands for the object itself.
using Level = std::vector<std::string_view>;

/// The members at the end of a path that a visitor has no right to.
struct Rule {
    std::vector<Level> path;
    Level names;
    bool allBut = false;  ///< the names are what is left to the visitor
};

/// Whoever may load presets keeps the general settings, and may read what a preset list needs.
void AddModelRules(std::vector<Rule>& rules, const Level& commands, const Level& modules, bool mayLoad) {
    rules.push_back({{commands, modules}, {"preset", "saved", "factory", "undoredo"}});
    if (mayLoad) {
        rules.push_back({{commands, modules, {"settings"}}, {"general"}, true});
    } else {
        rules.push_back({{commands, modules}, {"settings", "factorylist", "presetinfo", "presetlist"}});
    }
}

std::vector<Rule> RulesFor(const perm::Access& access, const ModuleList& moduleList) {
    const Level modules(moduleList.begin(), moduleList.end());
    std::vector<Rule> rules;
    if (!access.viewPreset) {
        AddModelRules(rules, {"get", "change"}, modules, access.loadPreset);
        rules.push_back({{modules}, {"export", "exportfactory"}});
    }
    if (!access.writePreset) {
        AddModelRules(rules, {"set"}, modules, access.loadPreset);
        rules.push_back({{{"set"}, modules}, {"processorname", "factorylist", "presetinfo", "presetlist"}});
        rules.push_back({{modules}, {"undo", "redo"}});
    }
    if (!access.loadPreset) {
        rules.push_back({{modules}, {"load", "factoryload"}});
        rules.push_back({{{"set", "get"}, modules}, {"presetinfo"}});
    }
    if (!access.savePreset) rules.push_back({{modules}, {"new", "save", "delete", "rename", "import"}});
    return rules;
}

bool Holds(const Level& level, std::string_view name) {
    return std::ranges::find(level, name) != level.end();
}

/// Applies a rule along the rest of its path, to every member that matches: a name may occur twice.
/// True when it removed anything.
bool Filterout(Json& value, std::span<const Level> path, const Rule& rule) {
    if (!value.IsObject()) return false;
    bool removed = !path.empty() && Holds(path.front(), "") && Filterout(value, path.subspan(1), rule);
    Json kept = JsonObject();
    for (auto& member : value.GetObject()) {
        const std::string_view name = StringOf(member.name);
        if (!path.empty()) {
            if (!name.empty() && Holds(path.front(), name)) removed |= Filterout(member.value, path.subspan(1), rule);
        } else if (Holds(rule.names, name) == rule.allBut) {
            kept.AddMember(member.name, member.value, jsonAllocator);
        } else {
            removed = true;
        }
    }
    if (path.empty()) value = kept;
    return removed;
}

bool FilterByRights(const ModuleList& modules, const perm::Access& access, Json& document) {
    bool removed = false;
    for (const Rule& rule : RulesFor(access, modules)) removed |= Filterout(document, rule.path, rule);
    return removed;
}

bool HasInternalCommand(const Json& document) {
    const auto isInternal = [](const auto& member) { return StringOf(member.name).starts_with('_'); };
    return document.IsObject() && std::any_of(document.MemberBegin(), document.MemberEnd(), isInternal);
}

}  // namespace

std::optional<std::string> AllowedSend(const ModuleList& modules, const perm::Access& access, std::string_view text,
                                       bool* logged) {
    if (access.inactive) return std::nullopt;
    JsonParseError error;
    auto document = ParseJson(text, &error);
    if (!document) {
        if (access.admin) return std::string(kUnreadableCommand);
        if (!logged || !*logged) {
            tlog::Level(Severity::Error, "Allowed_Send failed filter decode ", text.substr(0, kLoggedTextBytes), ": ",
                        error.Text());
        }
        if (logged) *logged = true;
        return std::nullopt;
    }
    if (HasInternalCommand(*document) || FilterByRights(modules, access, *document)) return std::nullopt;

    std::string line = PrintJson(*document);
    if (!access.writePreset && FindMember(*document, "set") && line.size() > kMaxViewerSetBytes) return std::nullopt;
    return line;
}

bool AllowedReceive(const ModuleList& modules, const perm::Access& access, Json& answer) {
    if (access.inactive) return false;
    FilterByRights(modules, access, answer);
    return true;
}

}  // namespace vantik::server
