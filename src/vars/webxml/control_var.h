#pragma once

#include <string>

#include "vars/webxml/record.h"

namespace vantik::webxml {

/// A path as part of an element id.
std::string IdPart(const std::string& path);

/// The element id of a control or a table: the prefix, its object path, its variable and its kind.
std::string ControlId(const std::string& prefix, const Element& control);

/// Fills in the paths, the range and the labels of the variable that `path` names, in the object of `objectPath` when
/// one is given. They come from its scale or its struct, and from its own attributes. Returns the variable.
const Element& SetupControlVar(Record& record, const Scope& scope, const std::string& path,
                               const std::string& objectPath = {});

}  // namespace vantik::webxml
