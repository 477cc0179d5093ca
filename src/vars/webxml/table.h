#pragma once

#include <string>

#include "vars/webxml/record.h"

namespace vantik::webxml {

/// Builds a table with one row for each element of the array object that its "preset" attribute names. Without such
/// an object the table is empty.
Record SetupTable(const Scope& scope, const std::string& prefix, const Element& table);

}  // namespace vantik::webxml
