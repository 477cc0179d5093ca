/*
 * Builds the tabs of the work screen from the workspaces whose id begins with "process", one tab
 * for each id. CreateWork goes over the entries twice. The first pass follows the signal, opens
 * the tabs through JoinTab and adds the diagrams; the second follows the positions and adds the
 * blocs with their configs, rows and controls. The passes cannot be joined, because they use
 * different orders and the second needs the finished set of tabs.
 */
#include "vars/webxml/work.h"

#include <algorithm>

#include "base/text.h"
#include "vars/vars/numbers.h"
#include "vars/webxml/control_var.h"
#include "vars/webxml/controls.h"
#include "vars/webxml/table.h"

namespace vantik::webxml {
namespace {

// AddBloc uses this one list both to test for a state and to copy it, so an attribute added here
// takes effect in both.
const FieldSources kStateFields{{"StateVar", "statevar"},
                                {"ValueVar", "valuevar"},
                                {"ErrorVarShow", "errorvarshow"},
                                {"ValueVarShow", "valuevarshow"}};

/// A bloc title also knows "%IDX+n%", the element index plus n.
std::string BlocTitle(const std::string& pattern, int index) {
    constexpr std::string_view kMarker = "%IDX+";
    std::string title = vars::ReplaceIndex(pattern, index);
    // With index 2, "Band %IDX+1%" becomes "Band 3". The search goes on one character after the
    // start, which skips no marker, since the number put in has at least one character.
    for (auto start = title.find(kMarker); start != std::string::npos; start = title.find(kMarker, start + 1)) {
        const auto digits = start + kMarker.size();
        const auto end = title.find_first_not_of("0123456789", digits);
        // A marker without digits or without the closing percent sign, such as "%IDX+%", stays in
        // the title as plain text.
        if (end == digits || end == std::string::npos || title[end] != '%') continue;

        const std::string number = title.substr(digits, end - digits);
        const auto offset = vars::ParseDecimal(number);
        if (!offset) throw CDescriptionError("%IDX+#% needs a number after + : " + number + " is out of range");
        // The sum is made in 64 bits, so a large offset cannot overflow an int.
        title.replace(start, end + 1 - start, std::to_string(std::int64_t{index} + *offset));
    }
    return title;
}

std::string BlocId(const Scope& scope, const Element& workspace) {
    // Element 2 of the entry "eq" in the workspace "process" gives "_process_eq_2". AddBloc uses
    // this as the id of a bloc and CreateDiagramBloc as its "WorkId", so a change of the form
    // affects both.
    return "_" + workspace["id"] + "_" + scope.entry["id"] + ElementSuffix(scope);
}

Record CreateRow(const Scope& scope, const std::string& prefix, const Element& source) {
    Record row;
    // No page draws these two, but they must resolve.
    if (source.Has("vuvar")) SetupControlVar(row, scope, source["vuvar"]);
    row.CopyPaths(scope, source, {{"TitleVar", "titlevar"}});

    row.Copy(source, {{"Span", "span"}, {"VSpan", "vspan"}, {"Column", "column"}});
    // The prefix is the id of the config, the same for all its rows and groups, so it does not
    // tell their controls apart.
    for (const Element& sourceGroup : source.All(Kind::Group)) {
        Record& group = row.Add("Group");
        group.Copy(sourceGroup, {{"Column", "column"}});
        group.CopyPaths(scope, sourceGroup, kShowAndHide);
        AddControls(group, scope, prefix, sourceGroup);
    }
    AddControls(row, scope, prefix, source);
    return row;
}

/// The rows go into one list for each part of the panel; rows of other names are dropped.
Record CreateConfig(const Scope& scope, const std::string& blocId, const Element& source) {
    const std::map<std::string, std::string> listOfRow{{"left", "Left"}, {"row", "Row"}, {"right", "Right"}};

    // The mode "Two Band" in the bloc "_process_eq" gives the id "_process_eq_Two_Band", while the
    // title keeps the space.
    const std::string id = blocId + "_" + ReplaceAll(source["mode"], " ", "_");
    Record config;
    config.Set("Id", id);
    config.Set("Title", source["mode"]);
    config.CopyVarPaths(scope, source, {{"VarInfo", "varinfo"}});
    config.CopyPaths(scope, source, kShowAndHide);
    for (const Element& row : source.All(Kind::Row)) {
        if (listOfRow.contains(row.name)) {
            config.Add(listOfRow.at(row.name), CreateRow(scope, id, row));
        } else if (row.name == "rowtable") {
            // Each such row gets a record of its own, and its tables stand in it as controls.
            Record& tables = config.Add("TableRow");
            for (const Element& table : row.All(Kind::Table)) tables.Add("Control", SetupTable(scope, id, table));
        }
    }
    return config;
}

void AddBloc(Record& tab, const Scope& scope, const Element& workspace) {
    const bool hasState =
        std::ranges::any_of(kStateFields, [&](const FieldSource& state) { return workspace.Has(state.attribute); });
    // A workspace with neither a state nor a config, for instance one that has only diagrams or
    // meters, gets no bloc.
    if (!hasState && workspace.All(Kind::Config).empty()) return;

    Record& bloc = tab.Add("Bloc");
    bloc.Set("Id", BlocId(scope, workspace));
    bloc.Set("Title", BlocTitle(scope.entry["title"], scope.index));
    bloc.SetFlag("HasState", hasState);
    bloc.CopyPaths(scope, *scope.entry.element, {{"TitleVar", "titlevar"}});
    bloc.CopyPaths(scope, workspace, {{"BypassVar", "bypassvar"}, {"VariableEnable", "enablevar"}});
    // Depends on the copy before it: the condition for showing the bypass is taken only when there
    // is a bypass.
    if (bloc.Has("BypassVar")) bloc.CopyPaths(scope, workspace, {{"ShowBypassVar", "showbypassvar"}});
    bloc.CopyPaths(scope, workspace, kShowAndHide);
    bloc.CopyPaths(scope, workspace, kStateFields);
    for (const Element& config : workspace.All(Kind::Config)) {
        bloc.Add("Config", CreateConfig(scope, bloc["Id"], config));
    }
}

Record CreateDiagramBloc(const Scope& scope, const Element& workspace, const Element& diagram) {
    Record bloc;
    bloc.Set("WorkId", BlocId(scope, workspace));
    // The diagram's own title and bypass come first; the entry's title and the workspace's bypass
    // stand in for them.
    bloc.Set("Title", diagram.Has("title") ? diagram["title"] : scope.entry["title"]);
    bloc.CopyPaths(scope, diagram.Has("bypassvar") ? diagram : workspace, {{"BypassVar", "bypassvar"}});
    bloc.CopyPaths(scope, workspace, kShowAndHide);
    AddControls(bloc, scope, bloc["WorkId"] + "_" + workspace["id"] + "_diagram", diagram, Place::Diagram);
    return bloc;
}

/// Opens the tab of a workspace, or fills in what the earlier workspaces of the tab left open.
Record& JoinTab(std::vector<Record>& tabs, const Scope& scope, const Element& workspace) {
    auto tab = std::ranges::find_if(tabs, [&](const Record& known) { return known["Id"] == workspace["id"]; });
    // A new tab has no fields yet and gets its id from the merge below. Adding it can move the
    // other tabs, so a reference from an earlier call must not be used after this.
    if (tab == tabs.end()) tab = tabs.emplace(tabs.end());

    // Empty attributes are not offered, so the first workspace that has a title names the tab:
    // with no title, then "EQ", then "Dyn", it is "EQ".
    Record offered;
    offered.Copy(workspace, {{"Id", "id"}, {"Title", "title"}});
    offered.CopyPaths(scope, workspace, {{"ShowVar", "showtabvar"}, {"HideVar", "hidetabvar"}});
    tab->fields.merge(offered.fields);  // takes only the fields that the tab lacks
    return *tab;
}

}  // namespace

std::vector<Record> CreateWork(const CProcess& process, const OrderBlocs& order) {
    std::vector<Record> tabs;
    for (const ListEntry& entry : order.bySignal) {
        // The entry is taken as a whole, so an array gets its diagrams once and not for each
        // element.
        const Scope scope = ScopeOf(process, entry);
        if (!scope.object) continue;
        for (const Element& workspace : scope.object->All(Kind::Workspace)) {
            if (!workspace["id"].starts_with("process")) continue;
            Record& tab = JoinTab(tabs, scope, workspace);
            for (const Element& diagram : workspace.All(Kind::Diagram)) {
                tab.Add("Diagram", CreateDiagramBloc(scope, workspace, diagram));
            }
        }
    }
    for (Record& tab : tabs) {
        // Waits until the first pass is over, as any workspace of the tab may still bring a title.
        // Tabs with longer ids such as "process2" get no default.
        if (tab["Id"] == "process" && !tab.Has("Title")) tab.Set("Title", "Process");
        // Array entries are expanded here, so each element can have a bloc of its own in the tab.
        for (const auto& [scope, workspace] : PlaceWorkspaces(process, order.byPosition, tab["Id"])) {
            AddBloc(tab, scope, workspace);
        }
    }
    return tabs;
}

}  // namespace vantik::webxml
