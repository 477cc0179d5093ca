#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantik::vars {

/// The role of an element in a process description. It follows from the element's name and from its parent.
enum class Kind {
    Process,
    ProcessMarker,
    Defines,
    Define,
    DefineInCode,
    Scales,
    Scale,
    ScaleItem,
    Structs,
    Struct,
    Objects,
    Object,
    Parameters,
    Meters,
    Var,
    VuPanel,
    VuPanelRow,
    VarRef,
    PresetList,
    SettingsList,
    ListEntry,
    PresetBar,
    StatusBar,
    ChannelBar,
    VuTable,
    VuTableItem,
    Options,
    Workspace,
    WorkspaceMeters,
    Config,
    Row,
    Table,
    TableSetup,
    Group,
    Item,
    Diagram,
    Control,
};

/// One element of a process description. An absent attribute and an empty one are the same.
struct Element {
    std::string name;
    std::map<std::string, std::string, std::less<>> attributes;
    std::map<Kind, std::vector<Element>> children;
    std::string innerXml;  ///< Only for the options, whose content is free.

    const std::string& operator[](std::string_view attribute) const;
    bool Has(std::string_view attribute) const { return !(*this)[attribute].empty(); }
    void Set(std::string_view attribute, std::string value);

    /// The children of one kind, in document order.
    const std::vector<Element>& All(Kind kind) const;
    std::vector<Element>& All(Kind kind) { return children[kind]; }

    /// The child of a kind that occurs once; an empty element when the document has none.
    const Element& One(Kind kind) const;
    Element& One(Kind kind);

    /// The first child of that kind and id, or null.
    const Element* Find(Kind kind, std::string_view id) const;
};

}  // namespace vantik::vars
