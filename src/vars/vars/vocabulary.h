#pragma once

#include <string_view>
#include <vector>

#include "vars/vars/element.h"

namespace vantik::vars {

/// What an attribute holds, and whether it is written when empty.
enum class Holds {
    Text,
    RequiredText,
    Path,  ///< A variable path that moves into a plug-in's name space when it is absolute.
    RequiredPath,
    Integer,
    Flag,
};

struct AttributeRule {
    AttributeRule(const char* attribute, Holds content = Holds::Text) : name(attribute), holds(content) {}

    const char* name;
    Holds holds;
};

enum class Occurs {
    Many,
    Once,  ///< Written even when the document had none.
    AtMostOnce,
};

/// The name of a child rule that takes every element that no other rule names.
inline constexpr std::string_view kAnyName = "*";

struct ChildRule {
    std::string_view name;
    Kind kind;
    Occurs occurs = Occurs::Many;
};

/// The attributes and the children of one kind of element, each in the order in which they are written.
struct ElementRule {
    std::vector<AttributeRule> attributes = {};
    std::vector<ChildRule> children = {};
};

const ElementRule& RuleOf(Kind kind);

}  // namespace vantik::vars
