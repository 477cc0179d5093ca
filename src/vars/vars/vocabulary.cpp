#include "vars/vars/vocabulary.h"

#include <map>

namespace vantik::vars {
namespace {

using enum Holds;
using enum Occurs;

constexpr ChildRule kControls{kAnyName, Kind::Control};
constexpr ChildRule kItems{"item", Kind::Item};
constexpr ChildRule kVars{"var", Kind::Var};

// The paths of list entries, rows, meter panels, meter table items and of a table's own reference are plain text
// here: a plug-in writes them with its module name already in place.
// clang-format off
std::map<Kind, ElementRule> MakeVocabulary() {
    return {
        {Kind::Process, {
            {{"title", RequiredText}, {"default_name", RequiredText}, "preset_extension"},
            {{"process", Kind::ProcessMarker, Once}, {"defines", Kind::Defines, Once}, {"scales", Kind::Scales, Once},
             {"structs", Kind::Structs, Once}, {"objects", Kind::Objects, Once}, {"preset", Kind::PresetList, Once},
             {"settings", Kind::SettingsList, Once}, {"presetbar", Kind::PresetBar},
             {"statusbar", Kind::StatusBar, Once}, {"vutable", Kind::VuTable, Once},
             {"channelbar", Kind::ChannelBar, Once}, {"options", Kind::Options, Once}}}},
        {Kind::ProcessMarker, {}},
        {Kind::Options, {}},

        {Kind::Defines, {.children = {{"define", Kind::Define}, {"define_in_code", Kind::DefineInCode}}}},
        {Kind::Define, {{{"id", RequiredText}, {"value", RequiredText}}}},
        {Kind::DefineInCode, {{{"id", RequiredText}, {"value", RequiredText}}}},

        {Kind::Scales, {.children = {{"scale", Kind::Scale}}}},
        {Kind::Scale, {
            {{"mode", RequiredText}, {"id", RequiredText}, "unit", "step", "min", "max", "precision", "stepvminor",
             "stepvmajor", "log", "checked", "unchecked", "regexp"},
            {{"value", Kind::ScaleItem}}}},
        {Kind::ScaleItem, {{{"id", RequiredText}, "name", "value", "title", "titleshort", "linkvar"}}},

        {Kind::Structs, {.children = {{"struct", Kind::Struct}}}},
        {Kind::Struct, {{{"id", RequiredText}, {"labels", RequiredText}}, {kVars}}},

        {Kind::Objects, {.children = {{"object", Kind::Object}}}},
        {Kind::Object, {
            {{"id", RequiredText}},
            {{"preset", Kind::Parameters, Once}, {"vu", Kind::Meters, Once}, {"vupanel", Kind::VuPanel, Once},
             {"workspace", Kind::Workspace}}}},
        {Kind::Parameters, {.children = {kVars}}},
        {Kind::Meters, {.children = {kVars}}},
        {Kind::Var, {
            {{"id", RequiredText}, {"dev", Integer}, {"nosave", Flag}, "channel", "channelobj", "map", "scale",
             "struct", "default", "scale-min", "scale-max", "scale-step", "scale-stepvminor", "scale-stepvmajor",
             "scale-log", "scale-precision", "type", "textmin", "orientation", "invert", "labels", "channels", "dims",
             "title", "warnth"}}},
        {Kind::VuPanel, {.children = {{"row", Kind::VuPanelRow}}}},
        {Kind::VuPanelRow, {.children = {{"var", Kind::VarRef}}}},
        {Kind::VarRef, {{{"var", RequiredText}, "object_path", "gate", "selectvar"}}},

        {Kind::PresetList, {.children = {{kAnyName, Kind::ListEntry}}}},
        {Kind::SettingsList, {.children = {{kAnyName, Kind::ListEntry}}}},
        {Kind::ListEntry, {
            {{"id", RequiredText}, {"object", RequiredText}, "title", "titlevar", "channel", "pos", "_modulename"}}},

        {Kind::PresetBar, {{"id"}, {kControls}}},
        {Kind::StatusBar, {.children = {kControls}}},
        {Kind::ChannelBar, {.children = {kControls}}},
        {Kind::VuTable, {.children = {{"vutableitem", Kind::VuTableItem}}}},
        {Kind::VuTableItem, {{{"title", RequiredText}, "varerror", "showvar", "hidevar"}, {kControls}}},

        {Kind::Workspace, {
            {"id", "title", {"bypassvar", Path}, {"showbypassvar", Path}, {"showvar", Path}, {"hidevar", Path},
             {"showtabvar", Path}, {"hidetabvar", Path}, {"statevar", Path}, {"valuevar", Path},
             {"errorvarshow", Path}, {"valuevarshow", Path}, {"enablevar", Path}},
            {{"vu", Kind::WorkspaceMeters, Once}, {"config", Kind::Config}, kItems,
             {"diagram", Kind::Diagram, AtMostOnce}}}},
        {Kind::WorkspaceMeters, {.children = {kControls}}},
        {Kind::Config, {
            {{"dev", Integer}, "mode", "varinfo", {"bypassvar", Path}, {"showvar", Path}, {"hidevar", Path}},
            {{kAnyName, Kind::Row}}}},
        {Kind::Row, {
            {"vuvar", "span", "vspan", "title", "titlevar", "validate", "column"},
            {kControls, {"table", Kind::Table}, {"group", Kind::Group}}}},
        {Kind::Table, {
            {{"var", RequiredText}, "object_path", "gate", "selectvar", {"id", RequiredText}, "title", "titlelong",
             "channel", {"preset", Path}, "extension", "error", "allowcopy"},
            {kControls, {"setup", Kind::TableSetup, Once}}}},
        {Kind::TableSetup, {{"title"}, {kItems}}},
        {Kind::Group, {{{"showvar", Path}, {"hidevar", Path}, "column"}, {kControls}}},
        {Kind::Item, {
            {{"dev", Integer}, {"showvar", Path}, {"hidevar", Path}, "title", {"titlevar", Path}, "validate"},
            {kControls, kItems}}},
        {Kind::Diagram, {{"title", {"bypassvar", Path}}, {kControls}}},
        {Kind::Control, {
            {{"var", RequiredPath}, "object_path", {"gate", Path}, "selectvar", "channel", {"bypassvar", Path}, "dims",
             {"showvar", Path}, {"hidevar", Path}, "title", {"titlevar", Path}, "notitle", "nodims", "group",
             {"enablevar", Path}, {"disablevar", Path}, {"listitemvar", Path}, {"listitemvarid", Path}, "varmode",
             {"gain", Path}, {"freq", Path}, {"Q", Path}, {"on", Path}, {"advertise", Path}, "field", "select", "pos",
             "mode", "filename", "fileext", {"varin", Path}, "type", {"varerror", Path}, "scale-stepvminor",
             "scale-stepvmajor", "labels", "warnth", "default", "min-gain", "max-gain", "band-order", "clipvuvalues",
             {"varcompare", Path}, {"varunit", Path}, "linkenumscale", "varref", "varrefon", "scale-stephminor",
             "scale-stephmajor", "varmin", "varmax", "noall", "template", "input_name", {"preset", Path}, "maxval",
             "language", {"codelist", Path}, {"showcodelist", Path}, {"setcodevar", Path}, {"codeerror", Path},
             "preset_name", "extension"},
            {kControls, {"scales", Kind::Scales, AtMostOnce}, kItems}}},
    };
}
// clang-format on

}  // namespace

const ElementRule& RuleOf(Kind kind) {
    // Never destroyed: the host may exit while a server builds its pages.
    static const auto& kVocabulary = *new auto(MakeVocabulary());
    return kVocabulary.at(kind);
}

}  // namespace vantik::vars
