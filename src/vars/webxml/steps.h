#pragma once

#include <string>

#include "vars/webxml/record.h"

namespace vantik::webxml {

/// A control of the description where it stands.
struct Control {
    const Scope& scope;
    const std::string& prefix;  ///< What its element id begins with.
    const Element& element;

    const std::string& operator[](std::string_view attribute) const { return element[attribute]; }

    /// The variable that an attribute names, within the control's object path when it has one.
    vars::ResolvedVar Resolve(std::string_view attribute) const {
        return GetVarPath(scope, element[attribute], element["object_path"]);
    }
};

/// The steps from which the record of a control is made; controls.cpp says which kind takes which.
namespace steps {

// Shared by many kinds
void Id(Record& record, const Control& control);
void Variable(Record& record, const Control& control);
void Visibility(Record& record, const Control& control);
void Channel(Record& record, const Control& control);
void Title(Record& record, const Control& control);
void Dims(Record& record, const Control& control);
void Limits(Record& record, const Control& control);

// Inputs
void Slider(Record& record, const Control& control);
void Switch(Record& record, const Control& control);
void Combo(Record& record, const Control& control);
void TextEntry(Record& record, const Control& control);
void CodeEditor(Record& record, const Control& control);
void Password(Record& record, const Control& control);
void Advertise(Record& record, const Control& control);
void File(Record& record, const Control& control);
void LoadSave(Record& record, const Control& control);
void Column(Record& record, const Control& control);
void Dialog(Record& record, const Control& control);

// Meters and graphs
void IconState(Record& record, const Control& control);
void TextMeter(Record& record, const Control& control);
void DebugConsole(Record& record, const Control& control);
void Lamp(Record& record, const Control& control);
void BarMeter(Record& record, const Control& control);
void DoubleBarMeter(Record& record, const Control& control);
void FrequencyGraph(Record& record, const Control& control);
void History(Record& record, const Control& control);
void Equalizer(Record& record, const Control& control);

}  // namespace steps
}  // namespace vantik::webxml
