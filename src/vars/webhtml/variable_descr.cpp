#include "vars/webhtml/variable_descr.h"

#include <algorithm>

#include "base/json.h"
#include "base/text.h"
#include "vars/vars/paths.h"
#include "vars/vars/scales.h"
#include "vars/webhtml/render.h"
#include "vars/webxml/literal.h"

namespace vantik::webhtml {
namespace {

using vars::CDescriptionError;
using vars::CProcess;
using vars::Element;
using vars::Kind;
using vars::ListEntry;
using webxml::LiteralJson;

void AddText(Json& object, std::string_view key, const std::string& text) {
    if (!text.empty()) AddMember(object, key, text);
}

void AddLiteral(Json& object, std::string_view key, const std::string& text) {
    if (!text.empty()) AddMember(object, key, LiteralJson(text));
}

Json DescribeVariable(const CProcess& process, const Element& var) {
    Json description = JsonObject("title", var.Has("title") ? var["title"] : var["id"]);
    AddText(description, "dims", var["dims"]);
    if (var.Has("channel")) AddMember(description, "usechannel", true);
    AddLiteral(description, "usechannelobj", var["channelobj"]);
    AddLiteral(description, "usemap", var["map"]);
    AddLiteral(description, "precision", GetScaleAttribute(process, var, "precision"));
    if (const Element* scale = var.Has("scale") ? process.FindScale(var["scale"]) : nullptr) {
        for (const char* key : {"unit", "unchecked", "checked"}) AddText(description, key, (*scale)[key]);
        if ((*scale)["mode"] == "enum") AddMember(description, "enum", (*scale)["id"]);
        AddText(description, "regexp", (*scale)["regexp"]);
    }
    return description;
}

Json DescribeEntry(const CProcess& process, const ListEntry& entry, Kind vars) {
    const Element& object = process.GetObject(entry["object"]);
    const auto addVariables = [&](Json& parent) {
        for (const Element& var : object.One(vars).All(Kind::Var)) {
            AddMember(parent, var["id"], DescribeVariable(process, var));
        }
    };

    Json description = JsonObject("vargoup", entry["title"]);
    if (entry["channel"].empty() || entry["channel"] == "dynamic") {
        addVariables(description);
        return description;
    }
    const int size = process.GetArraySize(entry);
    if (size < 0) throw CDescriptionError("dynamic object not supported");
    for (int index = 0; index < size; ++index) {
        addVariables(AddMember(description, std::to_string(index), JsonObject()));
    }
    return description;
}

/// Adds the members "preset", "settings" and "vu" of one module.
void AddModule(Json& parent, const CProcess& process, const std::string& module) {
    const auto describeList = [&](Kind list, Kind vars) {
        Json entries = JsonObject();
        for (const ListEntry& entry : process.ObjectEntries(list)) {
            if (entry["_modulename"] == module) AddMember(entries, entry["id"], DescribeEntry(process, entry, vars));
        }
        return entries;
    };
    AddMember(parent, "preset", describeList(Kind::PresetList, Kind::Parameters));
    AddMember(parent, "settings", describeList(Kind::SettingsList, Kind::Parameters));
    Json& meters = AddMember(parent, "vu", describeList(Kind::PresetList, Kind::Meters));
    AddMember(meters, "settings", describeList(Kind::SettingsList, Kind::Meters));
}

/// Nested like the parameter model, so that a variable's path leads to its description.
Json DescribeVariables(const CProcess& process) {
    Json root = JsonObject();
    std::vector<std::string> modules;
    for (const ListEntry& entry : process.ObjectEntries()) {
        const std::string& module = entry["_modulename"];
        if (std::ranges::find(modules, module) != modules.end()) continue;
        modules.push_back(module);
        AddModule(module.empty() ? root : AddMember(root, module, JsonObject()), process, module);
    }
    return root;
}

const std::vector<Element>& ScalesOf(const CProcess& process) {
    return process.Root().One(Kind::Scales).All(Kind::Scale);
}

Json DescribeEnumerations(const CProcess& process) {
    Json enumerations = JsonObject();
    for (const Element& scale : ScalesOf(process)) {
        if (scale["mode"] != "enum") continue;
        Json& items = AddMember(enumerations, scale["id"], JsonObject());
        for (const Element& item : scale.All(Kind::ScaleItem)) {
            Json& description = AddMember(items, GetName(item), JsonObject("Title", GetTitle(item)));
            AddText(description, "TitleShort", item["titleshort"]);
            AddText(description, "LinkVar", item["linkvar"]);
        }
    }
    return enumerations;
}

/// The variables that items of enumerations are linked to, by path.
std::map<std::string, const Element*> FindLinkedVariables(const CProcess& process) {
    std::map<std::string, const Element*> linked;
    for (const Element& scale : ScalesOf(process)) {
        for (const Element& item : scale.All(Kind::ScaleItem)) {
            const std::string& link = item["linkvar"];
            if (link.empty()) continue;
            linked[link] = FindVarFromPath(process, "/" + link, {});
            if (!linked[link]) {
                throw CDescriptionError("Linked var scales: from scale " + scale["id"] + " item " + item["name"] +
                                        ", LinkVar " + link + " not found");
            }
        }
    }
    return linked;
}

Json DescribeLinkedVariables(const CProcess& process) {
    Json ranges = JsonObject();
    for (const auto& [link, var] : FindLinkedVariables(process)) {
        Json& range = AddMember(ranges, link, JsonObject());
        for (const std::string key : {"Min", "Max", "Step", "StepVMinor", "StepVMajor", "Log", "Precision"}) {
            AddLiteral(range, key, GetScaleAttribute(process, *var, ToLower(key)));
        }
    }
    return ranges;
}

}  // namespace

std::string CreateVariableDescrJSON(const CProcess& process) {
    const auto quoted = [&](const char* attribute, const char* fallback) {
        return PrintJson(MakeJson(process.Root().Has(attribute) ? process.Root()[attribute] : fallback));
    };
    webxml::Record script;
    script.Set("Title", quoted("title", "TARVEX Process"));
    script.Set("DefaultName", quoted("default_name", "Processor Name"));
    script.Set("PresetExtension", quoted("preset_extension", ""));
    script.Set("Variables", PrintJson(DescribeVariables(process), JsonStyle::Pretty));
    script.Set("EnumItems", PrintJson(DescribeEnumerations(process), JsonStyle::Pretty));
    script.Set("LinkedVarScales", PrintJson(DescribeLinkedVariables(process), JsonStyle::Pretty));
    return Render("variabledescr", script);
}

}  // namespace vantik::webhtml
