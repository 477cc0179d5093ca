#include "vars/vars/xml.h"

#include <algorithm>
#include <pugixml.hpp>
#include <sstream>

#include "base/text.h"
#include "vars/vars/error.h"
#include "vars/vars/numbers.h"
#include "vars/vars/vocabulary.h"

namespace vantik::vars {
namespace {

/// Comments and white space are parsed for the sake of the options, which are kept as they stand.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata;

/// Every walk over a description recurses, on the stack of a host's thread.
constexpr int kMaxDepth = 64;

[[noreturn]] void FailAt(std::string_view text, std::size_t offset, const std::string& reason) {
    const auto before = text.substr(0, offset);
    const auto line = std::ranges::count(before, '\n') + 1;
    const auto column = before.size() - (before.rfind('\n') + 1) + 1;
    throw CDescriptionError("XML syntax error on line " + std::to_string(line) + ", column " + std::to_string(column) +
                            ": " + reason);
}

bool IsReference(std::string_view name) {
    if (IsOneOf(name, {"amp", "lt", "gt", "quot", "apos"})) return true;
    const bool hexadecimal = name.starts_with("#x");
    const std::size_t prefix = hexadecimal ? 2 : 1;
    return name.starts_with('#') && name.size() > prefix &&
           name.find_first_not_of(hexadecimal ? "0123456789abcdefABCDEF" : "0123456789", prefix) == name.npos;
}

/// Whether every "&" of a text as it was written begins a character reference, and no "<" stands in it.
bool IsEscaped(std::string_view written) {
    const auto pieces = Split(written, '&');
    return written.find('<') == written.npos &&
           std::all_of(pieces.begin() + 1, pieces.end(), [](std::string_view piece) {
               const auto end = piece.find(';');
               return end != piece.npos && IsReference(piece.substr(0, end));
           });
}

/// What makes a node malformed although pugixml lets it pass; empty when nothing does. References must be undecoded.
std::string FaultOf(pugi::xml_node node) {
    if (node.type() == pugi::node_pcdata && !IsEscaped(node.value())) return "invalid character entity";
    if (node.parent() == node.root() && node != node.root().first_child()) return "content after the root element";
    for (const auto attribute : node.attributes()) {
        if (node.attribute(attribute.name()) != attribute) return Concat("repeated attribute ", attribute.name());
        if (!IsEscaped(attribute.value())) return Concat("unescaped character in attribute ", attribute.name());
    }
    return {};
}

void Load(pugi::xml_document& document, std::string_view text, unsigned flags) {
    const auto result = document.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
    if (!result) FailAt(text, result.offset, result.description());
}

/// The one spelling of a value, empty for 0 and false; nothing when the value is not of the attribute's type.
std::optional<std::string> Normalize(Holds holds, std::string_view value) {
    if (holds != Holds::Integer && holds != Holds::Flag) return std::string(value);
    value = Trim(value);
    if (value.empty()) return "";
    if (holds == Holds::Integer) {
        const auto number = ParseDecimal(value);
        if (!number) return std::nullopt;
        return *number == 0 ? "" : std::to_string(*number);
    }
    if (IsOneOf(value, {"1", "t", "T", "true", "True", "TRUE"})) return "true";
    if (IsOneOf(value, {"0", "f", "F", "false", "False", "FALSE"})) return "";
    return std::nullopt;
}

const ChildRule* FindChildRule(const ElementRule& parent, std::string_view name) {
    for (const auto wanted : {name, kAnyName}) {
        const auto found = std::ranges::find(parent.children, wanted, &ChildRule::name);
        if (found != parent.children.end()) return &*found;
    }
    return nullptr;
}

std::string InnerXml(pugi::xml_node node) {
    std::ostringstream text;
    for (const auto child : node.children()) child.print(text, "", pugi::format_raw);
    return text.str();
}

void ReadElement(std::string_view text, pugi::xml_node node, Kind kind, int depth, Element& element) {
    if (depth > kMaxDepth) FailAt(text, node.offset_debug(), "elements nested too deeply");
    const ElementRule& rule = RuleOf(kind);
    element.name = node.name();
    if (kind == Kind::Options) element.innerXml += InnerXml(node);
    for (const auto& [name, holds] : rule.attributes) {
        const std::string written = node.attribute(name).value();
        auto value = Normalize(holds, written);
        if (!value) FailAt(text, node.offset_debug(), "invalid value \"" + written + "\" of attribute " + name);
        if (!value->empty()) element.Set(name, std::move(*value));
    }
    for (const auto child : node.children()) {
        const ChildRule* place = child.type() == pugi::node_element ? FindChildRule(rule, child.name()) : nullptr;
        if (place) {
            // A second element of a kind that occurs once adds to the first.
            Element& target =
                place->occurs == Occurs::Many ? element.All(place->kind).emplace_back() : element.One(place->kind);
            ReadElement(text, child, place->kind, depth + 1, target);
        }
    }
}

void WriteElement(const Element& element, Kind kind, pugi::xml_node node) {
    const ElementRule& rule = RuleOf(kind);
    for (const auto& [name, holds] : rule.attributes) {
        if (element.Has(name) || holds == Holds::RequiredText || holds == Holds::RequiredPath) {
            node.append_attribute(name) = element[name].c_str();
        }
    }
    if (!element.innerXml.empty()) {
        node.append_buffer(element.innerXml.data(), element.innerXml.size(), kParseFlags | pugi::parse_fragment,
                           pugi::encoding_utf8);
    }
    for (const ChildRule& place : rule.children) {
        const auto write = [&](const Element& child) {
            const std::string name(place.name == kAnyName ? child.name : place.name);
            WriteElement(child, place.kind, node.append_child(name.c_str()));
        };
        if (place.occurs == Occurs::Once) {
            write(element.One(place.kind));
        } else {
            std::ranges::for_each(element.All(place.kind), write);
        }
    }
}

}  // namespace

Element ReadXml(std::string_view text) {
    pugi::xml_document document;
    Load(document, text, pugi::parse_minimal);
    const auto faulty = document.find_node([](pugi::xml_node node) { return !FaultOf(node).empty(); });
    if (faulty) FailAt(text, faulty.offset_debug(), FaultOf(faulty));

    Load(document, text, kParseFlags);
    Element root;
    ReadElement(text, document.document_element(), Kind::Process, 0, root);
    return root;
}

std::string WriteXml(const Element& root) {
    pugi::xml_document document;
    WriteElement(root, Kind::Process, document.append_child("Process"));
    std::ostringstream text;
    document.save(text, "  ", pugi::format_indent | pugi::format_no_declaration | pugi::format_no_empty_element_tags);
    return text.str();
}

}  // namespace vantik::vars
