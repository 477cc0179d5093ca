#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vars/vars/paths.h"

namespace vantik::webxml {

using vars::CDescriptionError;
using vars::CProcess;
using vars::Element;
using vars::Kind;
using vars::ListEntry;
using vars::Scope;

/// A field of a record, and the attribute of the description that it comes from.
struct FieldSource {
    const char* field;
    const char* attribute;
};

using FieldSources = std::initializer_list<FieldSource>;

/// One node of the screens: a tab, a bloc, a row, a control. The page templates read its fields and lists by name.
/// An absent field and an empty one are the same.
struct Record {
    std::string kind = {};  ///< Of a control: what is drawn.
    std::map<std::string, std::string, std::less<>> fields = {};
    std::map<std::string, std::vector<Record>, std::less<>> lists = {};

    const std::string& operator[](std::string_view field) const;
    bool Has(std::string_view field) const { return !(*this)[field].empty(); }
    void Set(const std::string& field, std::string value) { fields[field] = std::move(value); }
    void SetFlag(const std::string& field, bool on) { Set(field, on ? "true" : ""); }

    std::vector<Record>& List(const std::string& name) { return lists[name]; }
    Record& Add(const std::string& list, Record child) { return List(list).emplace_back(std::move(child)); }
    Record& Add(const std::string& list) { return List(list).emplace_back(); }

    // The three ways in which attributes become fields. An empty attribute leaves its field as it is.

    /// The attribute's text.
    void Copy(const Element& source, FieldSources sources);
    /// The full form of the paths in the attribute.
    void CopyPaths(const Scope& scope, const Element& source, FieldSources sources);
    /// The full path of the one variable that the attribute names, which must exist.
    void CopyVarPaths(const Scope& scope, const Element& source, FieldSources sources);
};

inline const FieldSources kShowAndHide{{"ShowVar", "showvar"}, {"HideVar", "hidevar"}};

}  // namespace vantik::webxml
