#include "vars/webhtml/layout.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace vantik::webhtml {
namespace {

using webxml::Record;

/// The browser splits at "|" and goes by position, so an empty half keeps its place.
std::string Pair(const std::string& first, const std::string& second) {
    return first.empty() && second.empty() ? "" : first + "|" + second;
}

void FlagConditional(Record& record) {
    record.SetFlag("Conditional", record.Has("ShowVar") || record.Has("HideVar"));
}

bool NeedsWrapper(const Record& control) {
    return control.Has("WrapperClass") || control.Has("ShowVar") || control.Has("HideVar") ||
           control.Has("EnableVar") || control.Has("DisableVar");
}

void SetSwitchTexts(Record& control) {
    if (control.kind != "onoff") return;
    const auto& items = control.List("Items");
    if (items.size() < 2) throw vars::CDescriptionError("The switch on " + control["Variable"] + " needs two values");
    control.Set("TextOff", items[0]["Value"]);
    control.Set("TextOn", items[1]["Value"]);
}

/// Folds the two halves of a double meter into the one meter "Pair".
void PairHalves(Record& control) {
    if (control.kind != "vumeterdbl") return;
    const auto half = [&](const char* list) { return control.List(list).empty() ? Record{} : control.List(list)[0]; };
    const Record left = half("VULeft");
    const Record right = half("VURight");

    Record& pair = control.Add("Pair");
    pair.fields = {{"Bypass", control["Bypass"]},
                   {"Channels", left["Channels"]},
                   {"Dims", control.Has("Dims") ? control["Dims"] : left["Dims"]}};
    for (const char* field : {"Variable", "VariablePeak", "VariableVu", "VariableGate", "TextMin", "Min", "Max", "Type",
                              "Invert", "Precision", "StepVMinor", "StepVMajor"}) {
        pair.Set(field, right.Has(field) ? Pair(left[field], right[field]) : left[field]);
    }
    control.SetFlag("Extended", control["Type"] == "extended");
    control.SetFlag("Over", control["Type"] == "over");
}

/// A control's own switch comes first in its bypass paths, then those of what surrounds it.
void SetBypass(Record& control, const std::string& outer) {
    control.Set("Bypass", Pair(control["Bypassvar"], outer));
    if (control.kind != "col") return;
    for (Record& child : control.List("Control")) {
        child.Set("Bypass",
                  Pair(control.Has("Bypassvar") ? control["Bypassvar"] : child["Bypassvar"], control["Bypass"]));
    }
}

// Dialogs

void LayOutDialogItems(Record& dialog, bool inWorkspace) {
    for (Record& item : dialog.List("Item")) {
        for (Record& control : item.List("Control")) {
            SetSwitchTexts(control);
            control.SetFlag("InWorkspace", inWorkspace);
            control.SetFlag("Local", !inWorkspace && item.Has("Validate"));
            control.SetFlag("Upload", control["Type"] == "upload");
            control.Set("InputId", control["Id"] + "_input");
        }
    }
}

// Workspace

void LayOutControl(Record& control, bool first) {
    SetSwitchTexts(control);
    control.SetFlag("First", first);
    control.SetFlag("Wrapped",
                    IsOneOf(control.kind, {"slider", "onoff", "combo", "metertext", "freq"}) && NeedsWrapper(control));
    control.SetFlag("TextEntry",
                    IsOneOf(control.kind, {"edit", "editarea", "password", "ipaddress", "hostname", "codeedit"}));
    control.SetFlag("OpensDialog", control["Mode"] == "dialog");
    control.Set("Label", control["Title"]);
    control.Set("VarInOut", Pair(control["VarIn"], control["VarOut"]));
}

/// A column with a group text shows that text once, in place of the titles of its controls.
void LayOutColumn(Record& column) {
    for (bool top = true; Record & control : column.List("Control")) {
        LayOutControl(control, column.Has("First"));
        control.Set("ColumnId", column["Id"]);
        control.Set("ColumnChannel", column["Channel"]);
        if (column.Has("Group")) {
            control.Set("Label", column["Group"]);
            control.SetFlag("NoTitle", !top);
        }
        if (column.Has("Channel") && IsOneOf(control.kind, {"slider", "onoff", "combo", "metertext"})) {
            control.Set("Id", control["Id"] + "_" + column["Channel"]);
        }
        top = false;
    }
}

void LayOutControls(Record& parent, const std::string& bypass, bool first, const std::string& idSuffix) {
    for (Record& control : parent.List("Control")) {
        SetBypass(control, bypass);
        LayOutControl(control, std::exchange(first, false));
        if (control.kind == "col") {
            LayOutColumn(control);
        } else if (control.kind == "setup") {
            LayOutDialogItems(control, true);
        } else {
            control.Set("Id", control["Id"] + idSuffix);
        }
    }
}

void LayOutRow(Record& row, const std::string& bypass) {
    LayOutControls(row, bypass, true, "");
    for (int index = 0; Record & group : row.List("Group")) {
        LayOutControls(group, bypass, index == 0 && row.List("Control").empty(), std::to_string(index));
        ++index;
    }
}

void LayOutTable(Record& table, const std::string& bypass, bool first) {
    for (int index = 0; Record & row : table.List("Row")) {
        for (Record& cell : row.List("Control")) {
            LayOutControl(cell, first);
            cell.SetFlag("InTable", true);
            cell.SetFlag("NoTitle", true);
            if (cell.kind == "vumeter") {
                cell.SetFlag("Wrapped", NeedsWrapper(cell));
            } else {
                cell.Set("Bypass", Pair("", bypass));
            }
        }
        const std::string title = row.Has("Title") ? row["Title"] : "Setup " + std::to_string(index);
        row.Set("DialogTitle", row.Has("TitleLong") ? row["TitleLong"] + " " : title);
        LayOutDialogItems(row, true);
        ++index;
    }
}

void LayOutLeft(Record& row, const Record& bloc) {
    bool afterMeter = false;
    for (Record& control : row.List("Control")) {
        const bool isMeter = control.kind == "vumeter" || control.kind == "vumeterdbl";
        if (!isMeter && control.kind != "parameq") {
            control = Record{"spacer"};
            continue;
        }
        SetBypass(control, bloc["BypassVar"]);
        PairHalves(control);
        control.Set("BlocTitle", bloc["Title"]);
        if (afterMeter && control.Has("Title")) control.Set("WrapperClass", "settings-container-ctrl-prevu");
        control.SetFlag("Wrapped", NeedsWrapper(control));
        afterMeter = afterMeter || isMeter;
    }
}

void LayOutConfig(Record& config, const Record& bloc) {
    config.SetFlag("SeveralRows", config.List("TableRow").size() + config.List("Row").size() > 1);
    for (Record& row : config.List("Left")) LayOutLeft(row, bloc);
    for (Record& row : config.List("TableRow")) {
        for (bool first = true; Record & table : row.List("Control")) {
            LayOutTable(table, bloc["BypassVar"], std::exchange(first, false));
        }
    }
    for (const char* list : {"Row", "Right"}) {
        for (Record& row : config.List(list)) LayOutRow(row, bloc["BypassVar"]);
    }
}

void LayOutTab(Record& tab) {
    tab.Set("Name", "settings_" + tab["Id"]);
    for (Record& bloc : tab.List("Diagram")) {
        FlagConditional(bloc);
        for (Record& control : bloc.List("Control")) {
            SetBypass(control, bloc["BypassVar"]);
            PairHalves(control);
        }
    }
    for (Record& bloc : tab.List("Bloc")) {
        bloc.SetFlag("UnderDiagram", !tab.List("Diagram").empty());
        for (Record& config : bloc.List("Config")) LayOutConfig(config, bloc);
    }
}

// Meters and bars

void LayOutMeters(Record& parent, const std::string& bypass) {
    for (Record& meter : parent.List("Control")) {
        FlagConditional(meter);
        meter.Set("Bypass", bypass);
        meter.Set("VarInOut", Pair(meter["VarIn"], meter["VarOut"]));
    }
}

void LayOutVugroup(Record& group) {
    group.SetFlag("Titled", group.Has("Title") || group.Has("TitleVar"));
    LayOutMeters(group, group["BypassVar"]);
    for (Record& subgroup : group.List("Vusubgroup")) LayOutMeters(subgroup, group["BypassVar"]);
}

void LayOutVuPanelBloc(Record& bloc) {
    for (Record& row : bloc.List("Row")) {
        for (Record& group : row.List("Group")) {
            Record& meter = group.List("Control").front();
            if (meter["Type"] != "zero") continue;
            meter.Set("Type", "");
            meter.SetFlag("StartsAtZero", true);
        }
    }
}

void LayOutPresetBarTab(Record& tab) {
    tab.SetFlag("ManagesPresets", tab["Id"] == "process");
    for (Record& control : tab.List("Control")) {
        SetSwitchTexts(control);
        if (control.kind == "load" || control.kind == "save") control.Set("Transfer", control.kind);
    }
}

}  // namespace

void LayOut(Record& screens) {
    screens.SetFlag("SeveralTabs", screens.List("Work").size() > 1);
    for (Record& tab : screens.List("Work")) {
        tab.SetFlag("Wrapped", screens.Has("SeveralTabs"));
        LayOutTab(tab);
    }
    for (Record& item : screens.List("Setup")) LayOutDialogItems(item, false);
    std::ranges::for_each(screens.List("Vumeters"), LayOutVugroup);
    std::ranges::for_each(screens.List("VuPanel"), LayOutVuPanelBloc);
    std::ranges::for_each(screens.List("PresetBar"), LayOutPresetBarTab);
    std::ranges::for_each(screens.List("ChannelBar"), FlagConditional);
}

}  // namespace vantik::webhtml
