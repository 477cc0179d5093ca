#include "vars/vars/process.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "tools/tlog/tlog.h"
#include "vars/vars/numbers.h"
#include "vars/vars/xml.h"

namespace vantik::vars {
namespace {

constexpr int kDynamicSize = -1;

/// Stands in for a size that only the processing code knows.
constexpr int kSizeInCode = -2;

/// Each define that names another costs a level of the stack.
constexpr std::size_t kMaxDefineDepth = 64;

/// Defines that each name the next one twice double the work with every level.
constexpr int kMaxDefinesInOneText = 4096;

bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string ReplaceWords(std::string_view text, const std::function<std::string(const std::string&)>& replace) {
    std::string result;
    for (auto position = text.begin(); position != text.end();) {
        const auto wordEnd = std::find_if_not(position, text.end(), IsWordCharacter);
        if (wordEnd == position) {
            result += *position++;
        } else {
            result += replace({position, wordEnd});
            position = wordEnd;
        }
    }
    return result;
}

/// `open` holds the defines whose values are being expanded further up; `used` counts every one met so far.
std::string ExpandDefines(const Element& defines, std::string_view text, std::vector<const Element*>& open, int& used) {
    return ReplaceWords(text, [&](const std::string& word) {
        const Element* define = defines.Find(Kind::Define, word);
        if (!define) return word;
        if (std::ranges::find(open, define) != open.end()) {
            throw CDescriptionError("Define '" + word + "' refers to itself");
        }
        if (open.size() == kMaxDefineDepth) throw CDescriptionError("Define '" + word + "' is nested too deeply");
        if (++used > kMaxDefinesInOneText) throw CDescriptionError("Define '" + word + "' is used too often");
        open.push_back(define);
        std::string value = ExpandDefines(defines, (*define)["value"], open, used);
        open.pop_back();
        return value;
    });
}

int EvaluateSize(const std::string& expression) {
    const auto value = Evaluate(expression);
    if (!value || std::abs(*value) >= std::numeric_limits<int>::max()) {
        throw CDescriptionError("can not evaluate " + expression);
    }
    return static_cast<int>(std::lround(*value));
}

bool AnyControlAdvertises(const Element& parent) {
    return std::ranges::any_of(parent.All(Kind::Control), [](const Element& c) { return c.Has("advertise"); });
}

bool ItemAdvertises(const Element& item) {
    return AnyControlAdvertises(item) || std::ranges::any_of(item.All(Kind::Item), ItemAdvertises);
}

bool WorkspaceAdvertises(const Element& workspace) {
    const auto configAdvertises = [](const Element& config) {
        return std::ranges::any_of(config.All(Kind::Row), AnyControlAdvertises);
    };
    return std::ranges::any_of(workspace.All(Kind::Config), configAdvertises) ||
           std::ranges::any_of(workspace.All(Kind::Item), ItemAdvertises);
}

}  // namespace

std::string BasePath(const std::string& module, Kind list, Kind vars) {
    const std::string prefix = module.empty() ? "" : module + ".";
    if (list == Kind::PresetList) return prefix + (vars == Kind::Meters ? "vu" : "preset");
    return prefix + (vars == Kind::Meters ? "vu.settings" : "settings");
}

std::string ListEntry::BasePath(Kind vars) const {
    return vars::BasePath((*this)["_modulename"], list, vars);
}

CProcess::CProcess(std::string_view xml) : root_(ReadXml(xml)) {}

std::string CProcess::ToXml() const {
    return WriteXml(root_);
}

void CProcess::Dump(std::string_view label) const {
    tlog::Verbose5("Process Dump ", label, ":\n", ToXml(), "\n");
}

const Element& CProcess::GetObject(const std::string& id, const std::string& context) const {
    const Element* object = FindObject(id);
    if (!object) throw CDescriptionError(context + "Object '" + id + "' not found ");
    return *object;
}

std::vector<ListEntry> CProcess::Entries(Kind list) const {
    std::vector<ListEntry> entries;
    for (const Element& element : root_.One(list).All(Kind::ListEntry)) entries.push_back({&element, list});
    return entries;
}

std::vector<ListEntry> CProcess::ObjectEntries(std::optional<Kind> list) const {
    std::vector<ListEntry> entries;
    for (const Kind candidate : {Kind::PresetList, Kind::SettingsList}) {
        if (list.value_or(candidate) == candidate) {
            std::ranges::copy_if(Entries(candidate), std::back_inserter(entries), &ListEntry::IsObject);
        }
    }
    return entries;
}

std::string CProcess::ReplaceDefines(std::string_view text) const {
    std::vector<const Element*> open;
    int used = 0;
    return ExpandDefines(root_.One(Kind::Defines), text, open, used);
}

int CProcess::GetArraySize(const ListEntry& entry) const {
    const std::string& channel = entry["channel"];
    if (channel.empty() || channel == "dynamic") return channel.empty() ? 0 : kDynamicSize;
    const std::string expression = ReplaceWords(ReplaceDefines(channel), [&](const std::string& word) {
        return root_.One(Kind::Defines).Find(Kind::DefineInCode, word) ? std::to_string(kSizeInCode) : word;
    });
    const auto size = ParseAnyBase(expression);
    if (size == kSizeInCode) throw CDescriptionError("define is in code");
    if (size) return *size;
    tlog::Level(Severity::Warn, "GetArraySize: expr:", expression);
    return EvaluateSize(expression);
}

int CProcess::GetArraySize(const Element& var) const {
    const std::string& channel = var.Has("channel") ? var["channel"] : var["channelobj"];
    if (channel.empty() || channel == "dynamic") return channel.empty() ? 0 : kDynamicSize;
    const std::string expression = ReplaceDefines(channel);
    const auto size = ParseAnyBase(expression);
    return size ? *size : EvaluateSize(expression);
}

bool CProcess::HasAdvertise() const {
    return std::ranges::any_of(root_.One(Kind::Objects).All(Kind::Object), [](const Element& object) {
        return std::ranges::any_of(object.All(Kind::Workspace), WorkspaceAdvertises);
    });
}

}  // namespace vantik::vars
