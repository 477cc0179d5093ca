/*
 * Turns the description into one record that holds a list for each screen. CreateWebXML works out
 * the order of the entries once and shares it: the meters follow the signal, the setup page
 * follows the positions, and the work screen uses both. The VU panel walks the preset list by
 * itself. The bars and the meter table come from the root of the description, so their scope is
 * the process alone, without an entry or element.
 */
#include "vars/webxml/screens.h"

#include <algorithm>

#include "vars/webxml/control_var.h"
#include "vars/webxml/controls.h"
#include "vars/webxml/order.h"
#include "vars/webxml/steps.h"
#include "vars/webxml/work.h"

namespace vantik::webxml {
namespace {

using Records = std::vector<Record>;

const std::vector<Element>& MetersOf(const Element& workspace) {
    return workspace.One(Kind::WorkspaceMeters).All(Kind::Control);
}

/// The id of the workspaces that fill the meter area besides those of the settings; empty when there is none.
std::string FindMeterWorkspace(const CProcess& process) {
    // The prefix is the outer loop, so a "vu" workspace of a late entry wins over a "process" one
    // of an early entry. With meters in "process" of the first entry and in "vu2" of the second,
    // the result is "vu2".
    for (const std::string_view prefix : {"vu", "process"}) {
        for (const ListEntry& entry : process.ObjectEntries()) {
            for (const Element& workspace : process.GetObject(entry["object"]).All(Kind::Workspace)) {
                if (workspace["id"].starts_with(prefix) && !MetersOf(workspace).empty()) return workspace["id"];
            }
        }
    }
    return {};
}

Record CreateVugroup(const Scope& scope, const Element& workspace) {
    Record group;
    // Only the exact id "vu" brings its own title; "vu2", "settings" and the "process" workspaces
    // are headed by the title of their entry.
    if (workspace["id"] == "vu") {
        group.Set("Title", workspace["title"]);
    } else {
        group.Set("Title", scope.entry["title"]);
        group.CopyPaths(scope, *scope.entry.element, {{"TitleVar", "titlevar"}});
    }
    group.CopyPaths(scope, workspace, {{"BypassVar", "bypassvar"}});
    group.CopyPaths(scope, workspace, kShowAndHide);

    for (const Element& meter : MetersOf(workspace)) {
        // For element 2 of the entry "eq" this begins with "vumeters_eq_2", and the part made from
        // the variable follows.
        const std::string prefix = "vumeters_" + scope.entry["id"] + ElementSuffix(scope) + IdPart(meter["var"]);
        if (meter.name == "vugroup") {
            // The reference points into the list of subgroups and holds only until the next one is
            // added, so it is used up within this round.
            Record& subgroup = group.Add("Vusubgroup");
            subgroup.Set("Title", meter["title"]);
            subgroup.CopyPaths(scope, meter, {{"TitleVar", "titlevar"}});
            AddControls(subgroup, scope, prefix, meter, Place::MeterArea);
        } else {
            group.Add("Control", SetupControl(scope, prefix, meter, Place::MeterArea));
        }
    }
    return group;
}

Records CreateVu(const CProcess& process, const OrderBlocs& order) {
    // The returned objects are not used. The call is there for its check, because PlaceWorkspaces
    // passes over an entry without an object in silence.
    for (const ListEntry& entry : order.bySignal) process.GetObject(entry["object"], "create_vu: object not found : ");
    Records groups;
    // The groups of all "settings" workspaces come before those of the workspace found. The two
    // ids cannot be the same, since the found one begins with "vu" or "process".
    for (const std::string& id : {std::string("settings"), FindMeterWorkspace(process)}) {
        for (const auto& [scope, workspace] : PlaceWorkspaces(process, order.bySignal, id)) {
            // Without the test for an empty id, workspaces that have no id would match when no
            // meter workspace was found.
            if (!id.empty() && !MetersOf(workspace).empty()) groups.push_back(CreateVugroup(scope, workspace));
        }
    }
    return groups;
}

Record CreateVuPanelBloc(const Scope& scope, const Element& panel) {
    Record bloc;
    bloc.Set("Id", "vupanel_" + (*scope.object)["id"]);
    bloc.Set("Title", scope.entry["title"]);
    for (const Element& sourceRow : panel.All(Kind::VuPanelRow)) {
        Record& row = bloc.Add("Row");
        for (const Element& reference : sourceRow.All(Kind::VarRef)) {
            Record& group = row.Add("Group");
            group.Set("Title", reference["var"]);
            // The step is called directly instead of through SetupControl, so no other step runs
            // for these meters. The temporary control holds references only, which is enough as it
            // is used up within this statement.
            steps::BarMeter(group.Add("Control"), {scope, bloc["Id"], reference});
        }
    }
    return bloc;
}

Records CreateVuPanel(const CProcess& process) {
    Records blocs;
    for (const ListEntry& entry : process.ObjectEntries(Kind::PresetList)) {
        for (const Scope& scope : ElementsOf(process, entry)) {
            const Element& panel = scope.object->One(Kind::VuPanel);
            if (!panel.All(Kind::VuPanelRow).empty()) blocs.push_back(CreateVuPanelBloc(scope, panel));
        }
    }
    return blocs;
}

Records CreateSetup(const CProcess& process, const OrderBlocs& order) {
    Records items;
    // An entry whose position is left out of byPosition gets no setup items. The prefix for
    // element 1 of the entry "eq" is "_eq_settings_1".
    for (const auto& [scope, workspace] : PlaceWorkspaces(process, order.byPosition, "settings")) {
        for (const Element& item : workspace.All(Kind::Item)) {
            items.push_back(SetupItem(scope, "_" + scope.entry["id"] + "_settings" + ElementSuffix(scope), item));
        }
    }
    return items;
}

std::string BarPrefix(const CProcess& process, const std::string& name) {
    // With the module path "m1", "presetbar" becomes "m1_presetbar", which keeps the ids of
    // different modules apart.
    return process.ModulePath().empty() ? name : process.ModulePath() + "_" + name;
}

Records CreatePresetBar(const CProcess& process) {
    Records tabs;
    for (const Element& bar : process.Root().All(Kind::PresetBar)) {
        // Bars with the same id share a tab: the ids a, b, a give two tabs, and the first holds
        // the controls of both a bars.
        auto tab = std::ranges::find_if(tabs, [&](const Record& known) { return known["Id"] == bar["id"]; });
        if (tab == tabs.end()) tab = tabs.emplace(tabs.end());
        tab->Set("Id", bar["id"]);
        AddControls(*tab, {process}, BarPrefix(process, "presetbar"), bar);
    }
    return tabs;
}

Records CreateStatusBar(const CProcess& process) {
    Records controls;
    for (const Element& control : process.Root().One(Kind::StatusBar).All(Kind::Control)) {
        // The size before the addition serves as the running number, so the first control gets
        // "statusbar_0".
        const std::string prefix = BarPrefix(process, "statusbar_" + std::to_string(controls.size()));
        controls.push_back(SetupControl({process}, prefix, control));
    }
    return controls;
}

Records CreateVuTable(const CProcess& process) {
    Records items;
    for (const Element& source : process.Root().One(Kind::VuTable).All(Kind::VuTableItem)) {
        // Must be read before the item is added, or the numbers would start at 1. The second meter
        // of the first item gets "vutable_0_meter_1".
        const std::string id = BarPrefix(process, "vutable_" + std::to_string(items.size()));
        Record& item = items.emplace_back();
        item.Set("Title", source["title"]);
        item.CopyVarPaths({process}, source, {{"VarError", "varerror"}});
        // Unlike in the meter groups, each of these attributes must name a single existing
        // variable here.
        item.CopyVarPaths({process}, source, kShowAndHide);
        for (int index = 0; const Element& meter : source.All(Kind::Control)) {
            const std::string prefix = id + "_meter_" + std::to_string(index++);
            item.Add("Control", SetupControl({process}, prefix, meter, Place::MeterTable));
        }
    }
    return items;
}

Records CreateChannelBar(const CProcess& process) {
    // The record only carries the list that AddControls fills; the list is moved out and the rest
    // is dropped.
    Record bar;
    AddControls(bar, {process}, BarPrefix(process, "channelbar"), process.Root().One(Kind::ChannelBar));
    return std::move(bar.List("Control"));
}

}  // namespace

Record CreateWebXML(const CProcess& process) {
    const OrderBlocs order = CreateOrderBlocs(process);
    Record screens;
    // List creates what it does not find, so each screen has its list in the result even when
    // nothing is on it.
    screens.List("Vumeters") = CreateVu(process, order);
    screens.List("VuPanel") = CreateVuPanel(process);
    screens.List("Work") = CreateWork(process, order);
    screens.List("Setup") = CreateSetup(process, order);
    screens.List("PresetBar") = CreatePresetBar(process);
    screens.List("StatusBar") = CreateStatusBar(process);
    screens.List("VuTable") = CreateVuTable(process);
    screens.List("ChannelBar") = CreateChannelBar(process);
    return screens;
}

}  // namespace vantik::webxml
