#include "base/text.h"
#include "vars/vars/scales.h"
#include "vars/webxml/control_var.h"
#include "vars/webxml/steps.h"

namespace vantik::webxml::steps {
namespace {

/// What a level meter reads in silence.
constexpr char kSilenceText[] = "-99.9";

const FieldSources kGraduation{{"StepVMinor", "scale-stepvminor"}, {"StepVMajor", "scale-stepvmajor"}};

/// The path and the range of the variable that an attribute names; empty when the attribute is.
Record Describe(const Scope& scope, const std::string& path) {
    Record described;
    if (!path.empty()) SetupControlVar(described, scope, path);
    return described;
}

/// The input and output levels that a graph shows next to its curve.
void AddLevels(Record& record, const Scope& scope, const Element& meter) {
    record.Set("VarIn", Describe(scope, meter["varin"])["Variable"]);
    if (meter.Has("var")) {
        const Record output = Describe(scope, meter["var"]);
        record.Set("VarOut", output["Variable"]);
        record.Set("Precision", output["Precision"]);
    }
    record.Set("TextMin", kSilenceText);
}

/// The variable that chooses the time unit of a history, and its choices as "title@short title|...".
void AddTimeUnit(Record& record, const Control& control) {
    Record unit;
    const Element& var = SetupControlVar(unit, control.scope, control["varunit"]);
    record.Set("VarUnit", unit["Variable"]);
    if (const Element* scale = control.scope.process.FindScale(var["scale"])) {
        std::vector<std::string> choices;
        for (const Element& value : scale->All(Kind::ScaleItem)) {
            choices.push_back(GetTitle(value) + "@" + value["titleshort"]);
        }
        record.Set("VarUnitItem", Join(choices, "|"));
    }
}

}  // namespace

void IconState(Record& record, const Control& control) {
    record.Copy(control.element, {{"Template", "template"}});
}

void TextMeter(Record& record, const Control& control) {
    record.Copy(control.element, {{"Dims", "dims"}, {"Type", "type"}, {"MaxVal", "maxval"}});
    record.CopyVarPaths(control.scope, control.element, {{"VarError", "varerror"}});
}

void DebugConsole(Record& record, const Control& control) {
    record.Set("Variable", control.Resolve("var").path);
}

void Lamp(Record& record, const Control& control) {
    record.CopyVarPaths(control.scope, control.element, {{"VarError", "varerror"}});
}

void BarMeter(Record& record, const Control& control) {
    record.kind = "vumeter";
    Id(record, control);
    const Element& var = SetupControlVar(record, control.scope, control["var"], control["object_path"]);
    Visibility(record, control);

    record.Copy(var, {{"TextMin", "textmin"}, {"Type", "type"}, {"Invert", "invert"}});
    if (!record.Has("TextMin") && record["Type"] != "att") record.Set("TextMin", kSilenceText);
    record.Copy(control.element, kGraduation);
    record.Copy(control.element, {{"Title", "title"}, {"Dims", "dims"}});
    record.CopyPaths(control.scope, control.element, {{"VariableGate", "gate"}, {"VariableSelect", "selectvar"}});
}

void DoubleBarMeter(Record& record, const Control& control) {
    record.Copy(control.element, {{"Title", "title"}, {"Type", "type"}, {"Dims", "dims"}});
    const auto& halves = control.element.All(Kind::Control);
    if (halves.size() > 0) BarMeter(record.Add("VULeft"), {control.scope, "", halves[0]});
    if (halves.size() > 1) BarMeter(record.Add("VURight"), {control.scope, "", halves[1]});
}

void FrequencyGraph(Record& record, const Control& control) {
    if (control.element.Has("var")) Variable(record, control);
    record.Set("Title", control["title"]);
    record.SetFlag("ClipVuValues", control["clipvuvalues"] != "false");
    record.Copy(control.element, kGraduation);
    record.Copy(control.element, {{"Type", "type"},
                                  {"MinGain", "min-gain"},
                                  {"MaxGain", "max-gain"},
                                  {"BandOrder", "band-order"},
                                  {"Dims", "dims"}});
    if (const auto& children = control.element.All(Kind::Control); children.size() == 1) {
        AddLevels(record, control.scope, children.front());
    }
}

/// The series of a history lie outside the described objects, so their paths are taken as they stand.
void History(Record& record, const Control& control) {
    record.Set("Variable", control["object_path"] + "." + control["var"]);
    if (control.element.Has("varcompare")) {
        record.Set("VarCompare", control["object_path"] + "." + control["varcompare"]);
    }
    record.Copy(
        control.element,
        {{"LinkEnumScale", "linkenumscale"}, {"StepHMinor", "scale-stephminor"}, {"StepHMajor", "scale-stephmajor"}});
    if (control.element.Has("varunit")) AddTimeUnit(record, control);

    const auto& children = control.element.All(Kind::Control);
    if (children.size() == 1 && children.front().name == "vumeter") AddLevels(record, control.scope, children.front());

    const Record reference = Describe(control.scope, control["varref"]);
    record.Set("VarRef", reference["Variable"]);
    record.Set("VarRefMin", reference["Min"]);
    record.Set("VarRefMax", reference["Max"]);
    record.Set("VarRefOn", Describe(control.scope, control["varrefon"])["Variable"]);

    for (const Element& scale : control.element.One(Kind::Scales).All(Kind::Scale)) {
        record.Add("Scale").Copy(scale, {{"Id", "id"},
                                         {"Min", "min"},
                                         {"Max", "max"},
                                         {"Precision", "precision"},
                                         {"StepVMinor", "stepvminor"},
                                         {"StepVMajor", "stepvmajor"}});
    }
}

void Equalizer(Record& record, const Control& control) {
    const auto gain = control.Resolve("gain");
    record.Set("Id", control.prefix + "_" + IdPart(control["var"]) + "_parameq");
    record.Set("VarGain", gain.path);
    record.Set("VarFreq", control.Resolve("freq").path);
    record.Set("VarQ", control.Resolve("Q").path);
    record.Set("VarOn", control.Resolve("on").path);
    record.Set("MinGain", GetScaleAttribute(control.scope.process, gain.var, "min"));
    record.Set("MaxGain", GetScaleAttribute(control.scope.process, gain.var, "max"));
    record.SetFlag("IsMeter", gain.path.starts_with("vu."));
    record.Copy(control.element, {{"Dims", "dims"}});
}

}  // namespace vantik::webxml::steps
