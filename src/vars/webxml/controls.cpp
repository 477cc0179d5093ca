#include "vars/webxml/controls.h"

#include "base/text.h"
#include "vars/webxml/steps.h"

namespace vantik::webxml {
namespace {

using Steps = std::vector<void (*)(Record&, const Control&)>;

/// How each kind of control is built. The steps run in order, and a later one may override an earlier one.
std::map<std::string_view, Steps> MakeStepsByKind() {
    using namespace steps;
    const Steps kSwitch{Id, Variable, Visibility, Channel, Title, Switch};
    const Steps kTextEntry{Id, Variable, Visibility, Channel, Title, Limits, TextEntry};
    const Steps kFile{Id, Variable, Visibility, File};
    const Steps kTextMeter{Id, Variable, Visibility, Title, TextMeter};
    return {
        {"slider", {Id, Variable, Visibility, Channel, Title, Dims, Limits, Slider}},
        {"onoff", kSwitch},
        {"onoffalert", kSwitch},
        {"combo", {Id, Variable, Visibility, Channel, Title, Dims, Combo}},
        {"edit", kTextEntry},
        {"editarea", kTextEntry},
        {"hostname", kTextEntry},
        {"ipaddress", kTextEntry},
        {"codeedit", {Id, Variable, Visibility, Channel, Title, Limits, TextEntry, CodeEditor}},
        {"password", {Id, Variable, Visibility, Channel, Title, Password}},
        {"editadvertise", {Id, Variable, Visibility, Channel, Advertise}},
        {"uploadtext", kFile},
        {"downloadtext", kFile},
        {"uploadbinary", kFile},
        {"downloadbinary", kFile},
        {"iconstate", {Id, Variable, Visibility, IconState}},
        {"col", {Column}},
        {"spacer", {}},
        {"setup", {Dialog}},
        {"load", {Id, LoadSave}},
        {"save", {Id, LoadSave}},
        {"metertext", kTextMeter},
        {"metertextmultiline", kTextMeter},
        {"debugconsole", {DebugConsole}},
        {"vumeter", {BarMeter}},
        {"var", {BarMeter}},
        {"vumeterdbl", {Id, Visibility, DoubleBarMeter}},
        {"freq", {Id, Visibility, FrequencyGraph}},
        {"history", {Id, Visibility, History}},
        {"led", {Id, Variable, Visibility, Channel, Title, Lamp}},
        {"parameq", {Visibility, Equalizer}},
    };
}

const std::map<std::string_view, Steps>& StepsByKind() {
    // Never destroyed: the host may exit while a server builds its pages.
    static const auto& kSteps = *new auto(MakeStepsByKind());
    return kSteps;
}

bool MayStandIn(Place place, std::string_view kind) {
    switch (place) {
        case Place::Panel:
            return StepsByKind().contains(kind) && !IsOneOf(kind, {"var", "history", "led"});
        case Place::Diagram:
            return IsOneOf(kind, {"col", "led", "parameq", "vumeter", "metertext", "vumeterdbl"});
        case Place::MeterArea:
            return IsOneOf(kind, {"history", "vumeter", "var", "debugconsole", "led", "freq"});
        case Place::MeterTable:
            return kind == "metertext";
    }
    return false;
}

}  // namespace

Record SetupControl(const Scope& scope, const std::string& prefix, const Element& control, Place place) {
    if (!MayStandIn(place, control.name)) {
        const bool amongMeters = place == Place::MeterArea || place == Place::MeterTable;
        throw CDescriptionError(amongMeters ? "Unknown vu kind " + control.name
                                            : "Control kind '" + control.name + "' is not supported");
    }
    Record record{control.name};
    for (const auto step : StepsByKind().at(control.name)) step(record, {scope, prefix, control});
    return record;
}

void AddControls(Record& record, const Scope& scope, const std::string& prefix, const Element& parent, Place place) {
    for (const Element& control : parent.All(Kind::Control)) {
        record.Add("Control", SetupControl(scope, prefix, control, place));
    }
}

Record SetupItem(const Scope& scope, const std::string& id, const Element& item) {
    Record record;
    record.Set("Id", id);
    record.Set("Title", vars::ReplaceIndex(item["title"], scope.index));
    record.Copy(item, {{"Validate", "validate"}});
    record.CopyPaths(scope, item, {{"TitleVar", "titlevar"}});
    record.CopyPaths(scope, item, kShowAndHide);
    for (int index = 0; const Element& nested : item.All(Kind::Item)) {
        record.Add("Item", SetupItem(scope, id + "_item" + std::to_string(index++), nested));
    }
    AddControls(record, scope, id, item);
    return record;
}

}  // namespace vantik::webxml
