#pragma once

#include <string>

#include "base/embedded_file.h"
#include "vars/webxml/record.h"

namespace vantik {

/// The folder "templates".
EmbeddedFiles PageTemplateFiles();

namespace webhtml {

/// Runs the Mustache template "templates/<name>.mustache" on a record.
///
/// A name in a template is looked up in the innermost record only, so that an empty field of a control never shows
/// the field of the bloc around it. Besides its fields and lists a record answers to:
///   is.<kind>       it is a control of that kind
///   is.first        it is the first of its list
///   has.<list>      that list is not empty
///   script.<field>  the field as a string literal, for event handlers
std::string Render(const std::string& name, const webxml::Record& record);

/// Checks that a fragment is well formed and indents it. Tabs and empty class attributes are dropped.
/// @throws vars::CDescriptionError
std::string FormatHTML(std::string fragment);

}  // namespace webhtml
}  // namespace vantik
