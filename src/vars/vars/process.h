#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vars/vars/element.h"
#include "vars/vars/error.h"

namespace vantik::vars {

/// An entry of the preset list or of the settings list: a place in the parameter model, or an insert point.
struct ListEntry {
    const Element* element;
    Kind list;  ///< Kind::PresetList or Kind::SettingsList.

    const std::string& operator[](std::string_view attribute) const { return (*element)[attribute]; }
    bool IsObject() const { return element->name == "object"; }
    bool IsInsertPoint() const { return element->name == "insertpoint"; }

    /// What the paths of the entry's parameters or meters begin with, such as "preset" or "plugin.vu.settings".
    std::string BasePath(Kind vars) const;
};

/// What the paths of the Kind::Parameters or the Kind::Meters of a list begin with, within a module.
std::string BasePath(const std::string& module, Kind list, Kind vars);

/// A process description: the parameters, meters and screens of a processing instance or of a plug-in.
/// Whatever fails throws CDescriptionError.
class CProcess {
public:
    explicit CProcess(std::string_view xml);

    /// Applies the defines and checks the objects. With a module name it also moves every name and absolute path
    /// into that module's name space, ready for a merge.
    void Initialize(const std::string& modulePath = {});

    std::string ToXml() const;
    void Dump(std::string_view label) const;

    const Element& Root() const { return root_; }
    Element& Root() { return root_; }
    const std::string& ModulePath() const { return modulePath_; }

    /// These three give null when there is none.
    const Element* FindScale(std::string_view id) const { return root_.One(Kind::Scales).Find(Kind::Scale, id); }
    const Element* FindStruct(std::string_view id) const { return root_.One(Kind::Structs).Find(Kind::Struct, id); }
    const Element* FindObject(std::string_view id) const { return root_.One(Kind::Objects).Find(Kind::Object, id); }

    /// The object that must exist; `context` goes in front of the message when it does not.
    const Element& GetObject(const std::string& id, const std::string& context = {}) const;

    std::vector<ListEntry> Entries(Kind list) const;

    /// The object entries of one list, or of the preset list and then the settings list.
    std::vector<ListEntry> ObjectEntries(std::optional<Kind> list = std::nullopt) const;

    /// Replaces every word that names a define; values may name further defines, but not in a circle.
    std::string ReplaceDefines(std::string_view text) const;

    /// The element count of a list entry or of a variable: 0 when it is no array, -1 when it is dynamic.
    int GetArraySize(const ListEntry& entry) const;
    int GetArraySize(const Element& var) const;

    /// Whether some control offers a list of announced entries.
    bool HasAdvertise() const;

private:
    Element root_;
    std::string modulePath_;
};

}  // namespace vantik::vars
