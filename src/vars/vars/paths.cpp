#include "vars/vars/paths.h"

#include <algorithm>

#include "base/text.h"
#include "vars/vars/numbers.h"

namespace vantik::vars {
namespace {

constexpr std::string_view kWildcard = ".*";

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::vector<std::string> SplitParts(std::string_view text, char separator) {
    const auto parts = Split(text, separator);
    return {parts.begin(), parts.end()};
}

/// Takes a trailing element number off a path.
int TakeIndex(std::string& path) {
    const auto dot = path.rfind('.');
    const auto index = dot == std::string::npos ? std::nullopt : ParseDecimal(path.substr(dot + 1));
    if (index) path.resize(dot);
    return index.value_or(kNoIndex);
}

/// Takes a leading "preset." or "vu." off a relative path.
SearchMode TakeSearchMode(std::string& path) {
    if (!path.starts_with("preset.") && !path.starts_with("vu.")) return SearchMode::ParametersThenMeters;
    const SearchMode mode = path.starts_with("vu.") ? SearchMode::Meters : SearchMode::Parameters;
    path.erase(0, path.find('.') + 1);
    return mode;
}

std::string LeadingId(const std::string& path) {
    const auto end = path.find_first_of(".[@");
    return end == 0 ? path : path.substr(0, end);
}

std::string IndexSuffix(int index) {
    return index < 0 ? "" : "." + std::to_string(index);
}

std::string IndexAndId(int index, const std::string& id) {
    return " (index " + std::to_string(index) + ") (id " + id + ")";
}

struct FoundVar {
    const Element* var = nullptr;
    Kind vars = Kind::Parameters;
};

FoundVar Search(const Element& object, const std::string& id, SearchMode mode) {
    const Element* parameter = object.One(Kind::Parameters).Find(Kind::Var, id);
    if (mode == SearchMode::Parameters || (parameter && mode != SearchMode::Meters)) {
        return {parameter, Kind::Parameters};
    }
    return {object.One(Kind::Meters).Find(Kind::Var, id), Kind::Meters};
}

std::string FullPath(const Scope& scope, Kind vars, const std::string& tail) {
    return scope.entry.BasePath(vars) + "." + scope.entry["id"] + IndexSuffix(scope.index) + "." + tail;
}

const Element& RequireObject(const Scope& scope, const std::string& path) {
    if (!scope.object) throw CDescriptionError("findVarRef " + path + ": o is nil");
    return *scope.object;
}

/// What the first parts of an object path select.
struct ListPart {
    std::string module;
    Kind list = Kind::PresetList;
    SearchMode mode = SearchMode::Parameters;
};

/// Takes the list part off the front, leaving at least the object's name. Needs two parts or more.
ListPart TakeListPart(std::vector<std::string>& parts) {
    const auto namesList = [](const std::string& part) { return IsOneOf(part, {"preset", "settings", "vu"}); };
    const auto take = [&] {
        std::string first = std::move(parts.front());
        parts.erase(parts.begin());
        return first;
    };

    ListPart result;
    if (parts.size() > 2 && !namesList(parts[0]) && namesList(parts[1])) result.module = take();
    std::string list = take();
    if (list == "vu") {
        result.mode = SearchMode::Meters;
        if (parts.size() > 1 && parts.front() == "settings") list = take();
    }
    if (list == "settings") result.list = Kind::SettingsList;
    return result;
}

ResolvedVar ResolveInObjectPath(const CProcess& process, const std::string& path, const std::string& objectPath) {
    const auto [scope, mode] = FindObjectPath(process, objectPath, path);
    const std::string& objectId = (*scope.object)["id"];
    if (path.starts_with('/')) {
        throw CDescriptionError("findVar with relative path is not possible (object " + objectId + " var " + path +
                                ")");
    }
    std::string id = path.substr(0, path.find('|'));
    const int index = TakeIndex(id);
    const auto [var, vars] = Search(*scope.object, id, mode);
    if (!var) throw CDescriptionError("findVar " + path + " not found in object " + objectId + IndexAndId(index, id));
    return {FullPath(scope, vars, id + IndexSuffix(index)), *var};
}

ResolvedVar ResolveAbsolute(const CProcess& process, const std::string& path) {
    std::string rest = WithoutRoot(path);
    const int index = TakeIndex(rest);
    const auto dot = rest.rfind('.');
    const std::string objectPath = dot == std::string::npos ? "" : rest.substr(0, dot);
    return ResolveInObjectPath(process, rest.substr(dot + 1) + IndexSuffix(index), objectPath);
}

ResolvedVar ResolveRelative(const Scope& scope, const std::string& path) {
    const Element& object = RequireObject(scope, path);
    std::string rest = path;
    const int index = TakeIndex(rest);
    const SearchMode mode = TakeSearchMode(rest);
    const std::string id = LeadingId(rest);
    const auto [var, vars] = Search(object, id, mode);
    if (!var) {
        throw CDescriptionError("findVarRef " + path + " in " + object["id"] + " not found" + IndexAndId(index, id));
    }
    return {FullPath(scope, vars, id + IndexSuffix(index)), *var};
}

std::string BuildRelative(const Scope& scope, std::string path) {
    const Element& object = RequireObject(scope, path);
    const SearchMode mode = TakeSearchMode(path);
    const auto [var, vars] = Search(object, LeadingId(path), mode);
    if (!var) throw CDescriptionError("BuildVarPath did not find the path " + path + " from object " + object["id"]);
    return FullPath(scope, vars, path);
}

int CountWildcardElements(const CProcess& process, const std::string& head, const std::string& firstPath) {
    const std::string prefix = firstPath.substr(0, firstPath.find(kWildcard));
    if (prefix.empty()) throw CDescriptionError("buildVarPath for " + head + ": no prefix before .* ?");
    const ListEntry entry = FindObjectPath(process, prefix).first.entry;
    try {
        if (const int count = process.GetArraySize(entry); count > 0) return count;
    } catch (const CDescriptionError&) {
        // A size that cannot be worked out is reported like a missing one.
    }
    throw CDescriptionError("buildVarPath for " + head + ": failed to find len for prefix=" + prefix);
}

/// `head` is the text before the first "@" and holds a wildcard; `suffix` is the rest.
std::string ExpandWildcard(const Scope& scope, const std::string& head, const std::string& suffix) {
    auto paths = SplitParts(head, ':');
    std::erase_if(paths, [](const std::string& path) { return !Contains(path, kWildcard); });
    const std::string pattern = Join(paths, ":");
    const int count = CountWildcardElements(scope.process, head, paths.front());

    std::vector<std::string> elements(std::max(count, 0));
    for (int i = 0; i < count; ++i) {
        elements[i] = BuildVarPath(scope, ReplaceAll(pattern, kWildcard, IndexSuffix(i)) + ReplaceIndex(suffix, i));
    }
    return Join(elements, "|");
}

/// Joins the first two parts of an absolute path wherever together they make up a base path.
void JoinBasePath(const std::string& module, std::vector<std::string>& parts) {
    const auto joinFirstTwo = [&] {
        parts[0] += "." + parts[1];
        parts.erase(parts.begin() + 1);
    };
    if (!module.empty() && parts.size() > 1) joinFirstTwo();
    if (parts.size() > 1 && parts[0] + "." + parts[1] == BasePath(module, Kind::SettingsList, Kind::Meters)) {
        joinFirstTwo();
    }
}

}  // namespace

const Element* CheckVar(const Element& object, const std::string& path, SearchMode mode) {
    std::string id = path.substr(0, path.find('|'));
    TakeIndex(id);
    return Search(object, id, mode).var;
}

std::pair<Scope, SearchMode> FindObjectPath(const CProcess& process, const std::string& objectPath,
                                            const std::string& varPath) {
    auto parts = SplitParts(WithoutRoot(objectPath), '.');
    if (parts.size() < 2) {
        throw CDescriptionError(
            "findVarRef for %v: object_path needs 2 or 3 depth location (preset.agc or vu.settings.agc)");
    }
    const ListPart selected = TakeListPart(parts);
    const auto index = parts.size() > 1 ? ParseDecimal(parts[1]) : kNoIndex;
    if (!index) throw CDescriptionError("findVarRef_Str: Don't know how to handle path " + objectPath);
    const std::string subject = "findVarRef " + varPath + " with path " + objectPath;
    if (parts.size() > 2) {
        process.Dump("PROCESS:");
        const std::vector<std::string> extra(parts.begin() + 2, parts.end());
        throw CDescriptionError(subject + ": Don't know how to handle extra path: " + Join(extra, "."));
    }

    for (const ListEntry& entry : process.ObjectEntries(selected.list)) {
        if (entry["id"] == parts[0] && entry["_modulename"] == selected.module) {
            const Element* object = process.FindObject(entry["object"]);
            if (!object) throw CDescriptionError(subject + " did not find target object " + entry["object"]);
            return {Scope{process, entry, object, *index}, selected.mode};
        }
    }
    throw CDescriptionError(subject + " not found");
}

ResolvedVar GetVarPath(const Scope& scope, const std::string& path, const std::string& objectPath) {
    if (!objectPath.empty()) return ResolveInObjectPath(scope.process, path, objectPath);
    return path.starts_with('/') ? ResolveAbsolute(scope.process, path) : ResolveRelative(scope, path);
}

std::string BuildVarPath(const Scope& scope, const std::string& path) {
    const auto build = [&](const std::string& part) { return BuildVarPath(scope, part); };
    if (path.empty()) return {};
    if (Contains(path, "|")) return MapParts(path, '|', build);
    if (const std::string head = path.substr(0, path.find('@')); Contains(head, kWildcard)) {
        return ExpandWildcard(scope, head, path.substr(head.size()));
    }
    if (Contains(path, ":")) return MapParts(path, ':', build);
    if (path.starts_with('/')) {
        const std::string& module = scope.process.ModulePath();
        return (module.empty() ? "" : module + ".") + WithoutRoot(path);
    }
    return BuildRelative(scope, path);
}

const Element* FindVarFromPath(const CProcess& process, const std::string& path, const Element& object) {
    if (!path.starts_with('/')) return Search(object, path, SearchMode::ParametersThenMeters).var;
    const auto notFound = [&](const std::string& what) {
        return "FindVarFromPath did not find the path " + what + " from object " + object["id"];
    };
    const std::string& module = process.ModulePath();
    auto parts = SplitParts(WithoutRoot(path), '.');
    if (!module.empty() && parts.front() != module) throw CDescriptionError(notFound(path) + " : bad path module");
    JoinBasePath(module, parts);
    if (parts.size() < 3) throw CDescriptionError(notFound(path) + " : bad path");

    for (const Kind list : {Kind::PresetList, Kind::SettingsList}) {
        for (const Kind vars : {Kind::Parameters, Kind::Meters}) {
            if (parts[0] == BasePath(module, list, vars)) {
                const Element* entry = process.Root().One(list).Find(Kind::ListEntry, parts[1]);
                const std::string context = notFound("[" + Join(parts, " ") + "]") + ": ";
                return process.GetObject(entry ? (*entry)["object"] : "", context).One(vars).Find(Kind::Var, parts[2]);
            }
        }
    }
    throw CDescriptionError(notFound(path) + " : bad root path");
}

std::string WithoutRoot(const std::string& path) {
    return path.starts_with('/') ? path.substr(1) : path;
}

std::string ReplaceIndex(const std::string& text, int index) {
    return ReplaceAll(ReplaceAll(text, "%NUM%", std::to_string(index + 1)), "%IDX%", std::to_string(index));
}

std::string MapParts(const std::string& text, char separator,
                     const std::function<std::string(const std::string&)>& map) {
    auto parts = SplitParts(text, separator);
    std::ranges::transform(parts, parts.begin(), map);
    return Join(parts, std::string(1, separator));
}

}  // namespace vantik::vars
