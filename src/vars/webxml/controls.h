#pragma once

#include <string>

#include "vars/webxml/record.h"

namespace vantik::webxml {

/// Not every kind of control may stand everywhere.
enum class Place {
    Panel,  ///< A row, a column, a table, a dialog or a bar.
    Diagram,
    MeterArea,
    MeterTable,
};

/// Builds the record of one control. `prefix` begins its element id.
Record SetupControl(const Scope& scope, const std::string& prefix, const Element& control, Place place = Place::Panel);

/// Builds the controls of an element into the list "Control" of a record.
void AddControls(Record& record, const Scope& scope, const std::string& prefix, const Element& parent,
                 Place place = Place::Panel);

/// Builds one item of a dialog, with its nested items and its controls.
Record SetupItem(const Scope& scope, const std::string& id, const Element& item);

}  // namespace vantik::webxml
