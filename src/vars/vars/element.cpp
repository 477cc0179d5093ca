/*
 * Looks up and changes the attributes and children of an element. The const lookups return shared
 * empty objects for what is absent, so calls can be chained without null checks.
 */
#include "vars/vars/element.h"

#include <algorithm>

namespace vantik::vars {

const std::string& Element::operator[](std::string_view attribute) const {
    static const std::string kAbsent;
    const auto found = attributes.find(attribute);
    return found == attributes.end() ? kAbsent : found->second;
}

void Element::Set(std::string_view attribute, std::string value) {
    attributes.insert_or_assign(std::string(attribute), std::move(value));
}

const std::vector<Element>& Element::All(Kind kind) const {
    static const std::vector<Element> kNone;
    const auto found = children.find(kind);
    return found == children.end() ? kNone : found->second;
}

const Element& Element::One(Kind kind) const {
    static const Element kAbsent;
    return All(kind).empty() ? kAbsent : All(kind).front();
}

// Unlike the const overload, this adds the missing child to the document, even when the caller
// only reads it.
Element& Element::One(Kind kind) {
    auto& list = All(kind);
    return list.empty() ? list.emplace_back() : list.front();
}

const Element* Element::Find(Kind kind, std::string_view id) const {
    const auto& list = All(kind);
    // A child without an id matches an empty id. The pointer holds until the list of that kind
    // changes.
    const auto found = std::ranges::find_if(list, [&](const Element& child) { return child["id"] == id; });
    return found == list.end() ? nullptr : &*found;
}

}  // namespace vantik::vars
