/*
 * Prepares a freshly read description for use or for merging. Initialize replaces defines in
 * selected attributes, puts the module name in front of the names of scales, structs and objects
 * and of the references to them, and finally moves absolute paths into the module. With an empty
 * module name the names and paths stay as they are. It must run before a merge, which compares and
 * sorts by the values set here.
 */
#include "base/text.h"
#include "tools/tlog/tlog.h"
#include "vars/vars/paths.h"
#include "vars/vars/process.h"
#include "vars/vars/vocabulary.h"

namespace vantik::vars {
namespace {

void ApplyDefines(const CProcess& process, Element& element, std::initializer_list<const char*> attributes) {
    for (const char* attribute : attributes) element.Set(attribute, process.ReplaceDefines(element[attribute]));
}

void PrefixName(const std::string& module, Element& element, const char* attribute) {
    // In module "eq" the id "Gain" becomes "eq_Gain". Definitions and references must both pass
    // through here, or a reference would no longer find its target.
    if (!module.empty()) element.Set(attribute, module + "_" + element[attribute]);
}

void PrefixScaleOrStruct(const std::string& module, Element& var) {
    // A scale takes precedence: when a variable has both attributes, its struct keeps the plain
    // name.
    if (var.Has("scale")) {
        PrefixName(module, var, "scale");
    } else if (var.Has("struct")) {
        PrefixName(module, var, "struct");
    }
}

std::string PathInModule(const std::string& module, const std::string& path) {
    // A compound path is taken apart at '|' first and then at ':', and each part comes back here.
    // In module "eq" the part "/a/b" becomes "/eq.a/b", while a relative "a/b" stays.
    for (const char separator : {'|', ':'}) {
        if (path.find(separator) != std::string::npos) {
            return MapParts(path, separator, [&](const std::string& part) { return PathInModule(module, part); });
        }
    }
    return path.starts_with('/') ? "/" + module + "." + path.substr(1) : path;
}

/// Moves the absolute paths at and below an element into the module. What a control holds is left as it is.
void MovePaths(const std::string& module, Element& element, Kind kind) {
    for (const auto& [name, holds] : RuleOf(kind).attributes) {
        if ((holds == Holds::Path || holds == Holds::RequiredPath) && element.Has(name)) {
            element.Set(name, PathInModule(module, element[name]));
        }
    }
    if (kind == Kind::Control) {
        // The object path of a control gets the module without a leading slash, unlike the paths
        // above.
        if (element.Has("object_path")) element.Set("object_path", module + "." + WithoutRoot(element["object_path"]));
        return;
    }
    for (auto& [childKind, children] : element.children) {
        for (Element& child : children) MovePaths(module, child, childKind);
    }
}

void InitializeEntry(const CProcess& process, Element& entry) {
    const std::string& module = process.ModulePath();
    // Marked entries came from a module in an earlier merge and already have their prefix, so a
    // second one would break them. An empty module name reads as absent, so the instance's own
    // entries do not count as marked.
    if (entry.Has("_modulename")) {
        if (!module.empty()) throw CDescriptionError("Merge over merge ?");
        tlog::Verbose5("ObjectList initialize ", entry["id"], " has module ", entry["_modulename"]);
        return;
    }
    entry.Set("_modulename", module);
    PrefixName(module, entry, "object");
    // The position may be given by a define, so it is replaced before a merge checks and sorts by
    // it.
    ApplyDefines(process, entry, {"channel", "pos"});
}

void InitializeStruct(const CProcess& process, Element& structure) {
    PrefixName(process.ModulePath(), structure, "id");
    for (Element& var : structure.All(Kind::Var)) {
        ApplyDefines(process, var, {"channel", "channelobj", "scale-min", "scale-max", "labels", "dims"});
        PrefixScaleOrStruct(process.ModulePath(), var);
    }
}

void InitializeObject(const CProcess& process, Element& object) {
    PrefixName(process.ModulePath(), object, "id");
    for (const Kind vars : {Kind::Parameters, Kind::Meters}) {
        for (Element& var : object.One(vars).All(Kind::Var)) {
            PrefixScaleOrStruct(process.ModulePath(), var);
            ApplyDefines(process, var, {"channel", "channelobj", "scale-min", "scale-max", "scale-log"});
        }
    }
    // Parameters and meters of one object share a single set of ids, and an id found in both is
    // refused.
    for (const Element& meter : object.One(Kind::Meters).All(Kind::Var)) {
        if (object.One(Kind::Parameters).Find(Kind::Var, meter["id"])) {
            throw CDescriptionError(
                "Can not use same name for variable in preset and vu (remote control compat): Id='" + meter["id"] +
                "' in object '" + object["id"] + "'");
        }
    }
}

}  // namespace

void CProcess::Initialize(const std::string& modulePath) {
    // Set first, because the helpers below read it through ModulePath.
    modulePath_ = modulePath;
    for (const Kind list : {Kind::PresetList, Kind::SettingsList}) {
        for (Element& entry : root_.One(list).All(Kind::ListEntry)) {
            if (ListEntry{&entry, list}.IsObject()) InitializeEntry(*this, entry);
        }
    }
    for (Element& bar : root_.All(Kind::PresetBar)) {
        // Bars are merged by id, and this default is the same in each module, so bars without an
        // id end up as one.
        if (!bar.Has("id")) bar.Set("id", "process");
    }
    for (Element& scale : root_.One(Kind::Scales).All(Kind::Scale)) {
        ApplyDefines(*this, scale, {"min", "max"});
        PrefixName(modulePath_, scale, "id");
    }
    for (Element& structure : root_.One(Kind::Structs).All(Kind::Struct)) InitializeStruct(*this, structure);
    for (Element& object : root_.One(Kind::Objects).All(Kind::Object)) InitializeObject(*this, object);
    // Covers the whole tree in one pass. A second pass would prefix again and turn "/eq.a" into
    // "/eq.eq.a".
    if (!modulePath_.empty()) MovePaths(modulePath_, root_, Kind::Process);
}

}  // namespace vantik::vars
