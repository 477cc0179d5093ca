#include <algorithm>

#include "base/text.h"
#include "vars/vars/scales.h"
#include "vars/webxml/control_var.h"
#include "vars/webxml/controls.h"
#include "vars/webxml/steps.h"

namespace vantik::webxml::steps {
namespace {

/// Lists the values of a boolean or an enumeration as "Items". Returns the mode of its scale.
const std::string& AddItems(Record& record, const Control& control) {
    const std::string& scaleId = control.Resolve("var").var["scale"];
    const Element* scale = control.scope.process.FindScale(scaleId);
    const std::string subject =
        "setup_itemlist : var " + control["var"] + " in " + (control.scope.object ? (*control.scope.object)["id"] : "");
    if (!scale) throw CDescriptionError(subject + " can not find scale " + scaleId);

    const std::string& mode = (*scale)["mode"];
    if (mode == "bool") {
        record.Add("Items").Set("Value", scale->Has("unchecked") ? (*scale)["unchecked"] : "Off");
        record.Add("Items").Set("Value", scale->Has("checked") ? (*scale)["checked"] : "On");
    } else if (mode == "enum") {
        for (const Element& value : scale->All(Kind::ScaleItem)) {
            record.Add("Items").fields = {{"Value", GetName(value)}, {"Title", GetTitle(value)}};
        }
    } else {
        throw CDescriptionError(subject + " scale " + scaleId + " is neither bool or enum");
    }
    return mode;
}

std::string LettersAndDigits(std::string text) {
    std::erase_if(text,
                  [](char c) { return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')); });
    return text;
}

}  // namespace

void Id(Record& record, const Control& control) {
    record.Set("Id", ControlId(control.prefix, control.element));
}

void Variable(Record& record, const Control& control) {
    SetupControlVar(record, control.scope, control["var"], control["object_path"]);
}

/// In the bars, which belong to no object, each condition is one variable.
void Visibility(Record& record, const Control& control) {
    const FieldSources conditions{{"Bypassvar", "bypassvar"},
                                  {"ShowVar", "showvar"},
                                  {"HideVar", "hidevar"},
                                  {"EnableVar", "enablevar"},
                                  {"DisableVar", "disablevar"}};
    if (control.scope.object) {
        record.CopyPaths(control.scope, control.element, conditions);
    } else {
        record.CopyVarPaths(control.scope, control.element, conditions);
    }
}

void Channel(Record& record, const Control& control) {
    if (!control.element.Has("channel")) return;
    record.Set("Id", record["Id"] + "_" + control["channel"]);
    record.Set("Channel", control["channel"]);
}

void Title(Record& record, const Control& control) {
    if (control["notitle"] == "true") record.Set("Title", "");
    record.Copy(control.element, {{"Title", "title"}});
}

void Dims(Record& record, const Control& control) {
    if (control["nodims"] == "true") record.Set("Dims", "");
    record.Copy(control.element, {{"Dims", "dims"}});
}

void Limits(Record& record, const Control& control) {
    record.CopyVarPaths(control.scope, control.element, {{"VarMin", "varmin"}, {"VarMax", "varmax"}});
}

/// Only on a slider do "notitle" and "nodims" also win over the control's own title and labels.
void Slider(Record& record, const Control& control) {
    if (control["notitle"] == "true") record.Set("Title", "");
    if (control["nodims"] == "true") record.Set("Dims", "");
    record.SetFlag("NoAll", control["noall"] == "true");
}

void Switch(Record& record, const Control& control) {
    record.kind = "onoff";
    record.Set("Mode", control.element.name == "onoffalert" ? "alert" : "");
    AddItems(record, control);
}

void Combo(Record& record, const Control& control) {
    record.Copy(control.element, {{"Mode", "mode"}});
    if (control.element.Has("listitemvar")) {
        record.Copy(control.element, {{"VarMode", "varmode"}});
        record.CopyVarPaths(control.scope, control.element,
                            {{"ListItemVar", "listitemvar"}, {"ListItemVarId", "listitemvarid"}});
    } else {
        record.Set("VarMode", AddItems(record, control));
    }
}

void TextEntry(Record& record, const Control& control) {
    record.Copy(control.element, {{"InputName", "input_name"}, {"MaxVal", "maxval"}});
}

void CodeEditor(Record& record, const Control& control) {
    record.Copy(control.element, {{"Language", "language"}, {"Mode", "mode"}});
    record.CopyVarPaths(control.scope, control.element,
                        {{"CodeList", "codelist"},
                         {"ShowCodeList", "showcodelist"},
                         {"SetCodeVar", "setcodevar"},
                         {"CodeError", "codeerror"}});
}

void Password(Record& record, const Control& control) {
    record.Copy(control.element, {{"InputName", "input_name"}});
}

void Advertise(Record& record, const Control& control) {
    record.Set("Advertise", control.Resolve("advertise").path);
    record.Copy(control.element, {{"Field", "field"}, {"Select", "select"}});
}

void File(Record& record, const Control& control) {
    const std::string& name = control.element.name;
    const bool upload = name.starts_with("upload");
    record.kind = "file";
    record.Set("Title", control["title"]);
    record.Set("Type", upload ? "upload" : "download");
    record.Set("Mode", name.ends_with("text") ? "text" : "binary");
    record.Copy(control.element, {{"FileName", "filename"}, {"FileExt", "fileext"}});

    const std::string needed = upload ? "FileExt" : "FileName";
    if (!record.Has(needed)) throw CDescriptionError(name + " ctrl must have a " + needed + " property");
}

void LoadSave(Record& record, const Control& control) {
    record.Set("Title", "Load");
    record.Set("Preset", vars::WithoutRoot(control["preset"]));
    record.Copy(control.element, {{"Title", "title"}, {"PresetName", "preset_name"}, {"PresetExtension", "extension"}});
}

void Column(Record& record, const Control& control) {
    if (control.element.Has("group")) {
        record.Set("Id", control.prefix + "_col" + LettersAndDigits(control["group"]));
        record.Copy(control.element, {{"Group", "group"}, {"Channel", "channel"}});
        record.CopyPaths(control.scope, control.element, {{"Bypassvar", "bypassvar"}});
    }
    AddControls(record, control.scope, control.prefix, control.element);
}

void Dialog(Record& record, const Control& control) {
    const std::string title = control.element.Has("title") ? ReplaceAll(control["title"], " ", "_") + "_" : "";
    record.Set("Id", control.prefix + "_" + title + "setup");
    const auto& items = control.element.All(Kind::Item);
    if (!items.empty()) record.Set("Title", control["title"]);
    for (const Element& item : items) record.Add("Item", SetupItem(control.scope, record["Id"], item));
}

}  // namespace vantik::webxml::steps
