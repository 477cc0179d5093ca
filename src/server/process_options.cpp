/*
 * Reads the `options` element of an XML description into a tree of names, texts and children, and
 * turns that tree into JSON in two shapes. Names and texts are copied into the tree, so the XML
 * document can go when parsing returns. Both conversions are recursive and let children win over a
 * text.
 */
#include "server/process_options.h"

#include <pugixml.hpp>

#include "base/text.h"

namespace vantik::server {
namespace {

using Options = std::vector<CProcessOptions::Option>;

std::string LeadingText(pugi::xml_node element) {
    std::string text;
    // Stops at the first node that is no text, so a text that follows a nested element is not part
    // of the result.
    for (const pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) break;
        text += child.value();
    }
    return std::string(Trim(text));
}

Options ReadChildren(pugi::xml_node parent, int depth) {
    // Runs for a leaf too, so an element found at depth kMaxJsonDepth already throws, even when it
    // has no children.
    if (depth > kMaxJsonDepth) throw std::runtime_error("options are nested too deeply");
    Options options;
    for (const pugi::xml_node child : parent.children()) {
        if (child.type() != pugi::node_element) continue;
        // A namespace prefix is dropped: "a:b" becomes "b".
        const std::string_view localName = Split(child.name(), ':').back();
        options.push_back({std::string(localName), LeadingText(child), ReadChildren(child, depth + 1)});
    }
    return options;
}

Json ToObject(const Options& options) {
    Json object = JsonObject();
    for (const auto& [name, text, children] : options) {
        if (!FindMember(object, name)) AddMember(object, name, children.empty() ? MakeJson(text) : ToObject(children));
    }
    return object;
}

Json ToList(const Options& options) {
    Json list = JsonArray();
    for (const auto& [name, text, children] : options) {
        PushBack(list, JsonObject("Name", name, "Value", children.empty() ? MakeJson(text) : ToList(children)));
    }
    return list;
}

}  // namespace

CProcessOptions CProcessOptions::FromVarsXML(std::string_view description) {
    pugi::xml_document document;
    const auto parsed =
        document.load_buffer(description.data(), description.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) throw std::runtime_error(parsed.description());
    CProcessOptions result;
    // Without an `options` element pugixml hands back a null node, which has no children, so the
    // result is empty.
    result.options_ = ReadChildren(document.document_element().child("options"), 0);
    return result;
}

Json CProcessOptions::ByName() const {
    return ToObject(options_);
}

Json CProcessOptions::InOrder() const {
    return JsonObject("Options", ToList(options_));
}

}  // namespace vantik::server
