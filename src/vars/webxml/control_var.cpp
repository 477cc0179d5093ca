#include "vars/webxml/control_var.h"

#include <algorithm>

#include "base/text.h"
#include "vars/vars/scales.h"

namespace vantik::webxml {
namespace {

const FieldSources kScaleFields{
    {"Min", "min"},      {"Max", "max"},   {"Precision", "precision"},   {"Unit", "unit"},
    {"LogScale", "log"}, {"Step", "step"}, {"StepVMinor", "stepvminor"}, {"StepVMajor", "stepvmajor"}};

const FieldSources kVariableFields{{"Title", "title"},
                                   {"Dims", "dims"},
                                   {"Channels", "channels"},
                                   {"Default", "default"},
                                   {"WarnTh", "warnth"},
                                   {"Min", "scale-min"},
                                   {"Max", "scale-max"},
                                   {"Step", "scale-step"},
                                   {"StepVMinor", "scale-stepvminor"},
                                   {"StepVMajor", "scale-stepvmajor"},
                                   {"LogScale", "scale-log"},
                                   {"Precision", "scale-precision"}};

/// By the id of a struct's variable.
const FieldSources kMemberFields{{"VariablePeak", "hold"}, {"Variable", "pk"}, {"VariableVu", "vu"}};

[[noreturn]] void Fail(const std::string& name, const std::string& fault) {
    throw CDescriptionError("Vumeter " + name + " " + fault);
}

/// Gives each value of a structured meter its field. Returns the name of the meter's scale.
std::string SetupStruct(Record& record, const CProcess& process, const vars::ResolvedVar& meter,
                        const std::string& name) {
    const std::string& id = meter.var["struct"];
    const Element* structure = process.FindStruct(id);
    if (!structure) Fail(name, "struct " + id + " not found");

    record.Set("Channels", FindFirst(*structure, "channels"));
    if (!record.Has("Channels")) record.Set("Dims", FindFirst(*structure, "dims"));

    std::string scale;
    for (const Element& member : structure->All(Kind::Var)) {
        const auto source = std::ranges::find(kMemberFields, member["id"], &FieldSource::attribute);
        if (source == kMemberFields.end()) Fail(name, "unexpect var id " + member["id"] + " in struct " + id);
        record.Set(source->field, meter.path + "." + member["id"]);
        if (member.Has("scale")) scale = member["scale"];
    }
    return scale;
}

/// A path belongs to a module when its scale bears the module's prefix.
bool IsInGeneralSettings(const std::string& path, const std::string& scale) {
    const std::string first = path.substr(0, path.find('.'));
    const std::string base = scale.starts_with(first + "_") ? first + "." : "";
    return path.starts_with(base + "settings.general");
}

}  // namespace

std::string IdPart(const std::string& path) {
    return ReplaceAll(path, ".", "_");
}

std::string ControlId(const std::string& prefix, const Element& control) {
    const std::string object = control.Has("object_path") ? IdPart(control["object_path"]) + "_" : "";
    return prefix + "_" + object + IdPart(control["var"]) + "_" + control.name;
}

const Element& SetupControlVar(Record& record, const Scope& scope, const std::string& path,
                               const std::string& objectPath) {
    const CProcess& process = scope.process;
    const auto resolved = GetVarPath(scope, path, objectPath);
    const Element& var = resolved.var;
    const std::string name = scope.object ? path + " in " + (*scope.object)["id"] : path;

    std::string scaleId = var["scale"];
    if (var.Has("struct")) {
        scaleId = SetupStruct(record, process, resolved, name);
    } else if (var.Has("scale")) {
        record.Set("Variable", resolved.path);
    } else {
        Fail(name, "neither struct or scale");
    }

    const Element* scale = scaleId.empty() ? nullptr : process.FindScale(scaleId);
    if (!scale) Fail(name, "scale '" + scaleId + "' not found");
    record.Copy(*scale, kScaleFields);
    record.Copy(var, kVariableFields);
    record.SetFlag("IsSettingGeneralVar", IsInGeneralSettings(resolved.path, scaleId));
    return var;
}

}  // namespace vantik::webxml
