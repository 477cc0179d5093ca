/*
 * Reads the fields of a record and fills them from an element's attributes, as plain text or as
 * paths; a later call replaces a field only where its attribute has a value.
 */
#include "vars/webxml/record.h"

namespace vantik::webxml {

// Reading does not insert: a missing field yields one shared empty string, so the returned
// reference stays valid.
const std::string& Record::operator[](std::string_view field) const {
    static const std::string kAbsent;
    const auto found = fields.find(field);
    return found == fields.end() ? kAbsent : found->second;
}

void Record::Copy(const Element& source, FieldSources sources) {
    for (const auto& [field, attribute] : sources) {
        if (source.Has(attribute)) Set(field, source[attribute]);
    }
}

void Record::CopyPaths(const Scope& scope, const Element& source, FieldSources sources) {
    for (const auto& [field, attribute] : sources) {
        if (source.Has(attribute)) Set(field, BuildVarPath(scope, source[attribute]));
    }
}

void Record::CopyVarPaths(const Scope& scope, const Element& source, FieldSources sources) {
    for (const auto& [field, attribute] : sources) {
        if (source.Has(attribute)) Set(field, GetVarPath(scope, source[attribute]).path);
    }
}

}  // namespace vantik::webxml
