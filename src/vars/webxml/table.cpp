/*
 * Builds the record of a table: the headings, the values that a cleared row goes back to, and a
 * row for each element of the array. SetupTable looks up the array object first and resolves the
 * columns within that object's scope, not within the scope of the surrounding bloc. SetupColumns
 * must run before the rows are made, because it writes width samples into the copy of the table
 * from which SetupRow then builds the controls.
 */
#include "vars/webxml/table.h"

#include <algorithm>

#include "base/text.h"
#include "vars/vars/scales.h"
#include "vars/webxml/control_var.h"
#include "vars/webxml/controls.h"
#include "vars/webxml/literal.h"
#include "vars/webxml/order.h"

namespace vantik::webxml {
namespace {

/// Whether the width of a column depends on the text it shows.
bool ShowsText(const Element& column) {
    return IsOneOf(column.name, {"edit", "editarea", "hostname", "password", "ipaddress", "metertext"});
}

/// Whether the value of a control is put back when its row is cleared.
bool IsResettable(const Element& control) {
    return IsOneOf(control.name,
                   {"slider", "onoff", "onoffalert", "combo", "parameq", "edit", "ipaddress", "hostname", "password"});
}

std::optional<Scope> FindRowObject(const CProcess& process, const Element& table) {
    // A description error in the lookup counts as having no object, so it leaves the table empty
    // instead of ending the build.
    try {
        return FindObjectPath(process, table["preset"]).first;
    } catch (const CDescriptionError&) {
        return std::nullopt;
    }
}

void AddHeader(Record& record, std::string_view title, bool fixed) {
    Record& header = record.Add("Header");
    header.Set("Title", std::string(title));
    header.SetFlag("Fixed", fixed);
}

/// Adds the headings. A text column whose variable has a longest value gets a sample of that width as its "maxval".
void SetupColumns(Record& record, const Scope& scope, Element& table) {
    // The headings must match the cells of a row one for one: the title if there is one, then the
    // controls, then one cell for all the setup items. The first and last have no text.
    if (table.Has("title")) AddHeader(record, "", true);
    for (Element& column : table.All(Kind::Control)) {
        const Element& var = GetVarPath(scope, column["var"]).var;
        if (ShowsText(column) && !column.Has("maxval")) {
            // A longest value of 12 characters gives twelve eights. A negative length is raised to
            // 0, because as a string size it would turn into a huge number.
            column.Set("maxval", std::string(std::max(GetMaxString(scope.process, var), 0), '8'));
        }
        // Tested after the sample is set, so a text column counts as fixed once it has gained one.
        AddHeader(record, Trim(var["title"]), !ShowsText(column) || column.Has("maxval"));
    }
    if (!table.One(Kind::TableSetup).All(Kind::Item).empty()) AddHeader(record, "", true);
}

// The mode of the scale decides the JSON type. An "int" without a default gives 0, a "bool" gives
// false and an "enum" gives the name of a scale item; a "string" gives its default text as it is.
// Other modes throw.
Json DefaultValue(const Element& var, const Element& scale) {
    const std::string& mode = scale["mode"];
    if (mode == "int" || mode == "int64" || mode == "float") {
        return var.Has("default") ? LiteralJson(var["default"]) : MakeJson(0);
    }
    if (mode == "bool") return var.Has("default") ? LiteralJson(var["default"]) : MakeJson(false);
    if (mode == "enum" && !var.Has("default")) return MakeJson(GetName(scale.One(Kind::ScaleItem)));
    if (mode == "enum" || mode == "string" || mode == "password") return MakeJson(var["default"]);
    throw CDescriptionError("No type for this scale " + var["scale"]);
}

/// Adds the defaults of an element's controls, then those of its items.
void AddDefaults(Json& defaults, const Scope& scope, const Element& parent) {
    for (const Element& control : parent.All(Kind::Control)) {
        if (!IsResettable(control)) continue;
        const Element& var = GetVarPath(scope, control["var"]).var;
        // A control whose variable has no known scale is left out of the defaults.
        if (const Element* scale = scope.process.FindScale(var["scale"])) {
            // The member is named by the attribute as written, not by the resolved path, so one
            // set of defaults fits every row.
            AddMember(defaults, control["var"], DefaultValue(var, *scale));
        }
    }
    for (const Element& item : parent.All(Kind::Item)) AddDefaults(defaults, scope, item);
}

/// The members of the JSON object that resets a row; the browser adds the braces.
std::string PresetDefaultValue(const Scope& scope, const Element& table) {
    Json defaults = JsonObject();
    AddDefaults(defaults, scope, table);
    AddDefaults(defaults, scope, table.One(Kind::TableSetup));
    const std::string text = PrintJson(defaults);
    // {"gain":0} becomes "gain":0, and {} becomes an empty text. This relies on the printed text
    // beginning and ending with the braces themselves.
    return text.substr(1, text.size() - 2);
}

Record SetupRow(const Scope& scope, const std::string& prefix, const Element& table) {
    // The element index must be set in the scope by now. For row 2 it gives an id ending in
    // "_row_2", a preset path ending in ".2" and the control prefix followed by "_2".
    const std::string number = std::to_string(scope.index);
    Record row;
    row.Set("Id", ControlId(prefix, table) + "_row_" + number);
    row.Set("Preset", vars::WithoutRoot(table["preset"]) + "." + number);
    row.Set("Title", vars::ReplaceIndex(table["title"], scope.index));
    row.Set("TitleLong", vars::ReplaceIndex(table["titlelong"], scope.index));
    // The long title is preferred as the name, and the short one stands in when it is empty.
    row.Set("PresetName", row.Has("TitleLong") ? row["TitleLong"] : row["Title"]);
    row.CopyVarPaths(scope, table, {{"Error", "error"}});
    AddControls(row, scope, prefix + "_" + number, table);
    for (const Element& item : table.One(Kind::TableSetup).All(Kind::Item)) {
        row.Add("Item", SetupItem(scope, Concat(prefix, "_setup_", number), item));
    }
    return row;
}

}  // namespace

Record SetupTable(const Scope& scope, const std::string& prefix, const Element& table) {
    Record record{"table"};
    record.Copy(table, {{"PresetExtension", "extension"}});
    auto rowScope = FindRowObject(scope.process, table);
    if (!rowScope) return record;

    // The description is const, so the width samples go into a copy.
    Element sized = table;
    SetupColumns(record, *rowScope, sized);
    record.Copy(table, {{"AllowCopy", "allowcopy"}});
    record.Set("PresetDefValue", PresetDefaultValue(*rowScope, table));

    const int rowCount = ChannelCount(scope.process, table["channel"]);
    // ChannelCount lets 0 through, which is fine for a list of entries but not for a table whose
    // object was found.
    if (rowCount <= 0) throw CDescriptionError("Need a channel for object_ref > 0 instead of " + table["channel"]);
    for (int row = 0; row < rowCount; ++row) {
        // One scope serves all rows, so its index has to change before each row is built; a
        // channel of 3 gives the rows 0, 1 and 2.
        rowScope->index = row;
        record.Add("Row", SetupRow(*rowScope, prefix, sized));
    }
    return record;
}

}  // namespace vantik::webxml
