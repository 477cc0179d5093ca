#include "vars/webhtml/render.h"

#include <algorithm>
#include <deque>
#include <kainjow/mustache.hpp>
#include <pugixml.hpp>
#include <sstream>

#include "base/json.h"
#include "base/text.h"

namespace vantik::webhtml {
namespace {

using kainjow::mustache::data;
using vars::CDescriptionError;
using webxml::Record;

std::string LoadTemplate(const std::string& name) {
    const auto text = FindEmbeddedFile(PageTemplateFiles(), name + ".mustache");
    if (!text) throw CDescriptionError("template " + name + " not found");
    return std::string(*text);
}

data ToData(const Record& record) {
    data object;
    object["is." + record.kind] = data(true);
    for (const auto& [name, value] : record.fields) {
        if (!value.empty()) object[name] = data(value);
    }
    for (const auto& [name, children] : record.lists) {
        data list(data::type::list);
        for (const Record& child : children) {
            data item = ToData(child);
            item["is.first"] = data(list.is_empty_list());
            list.push_back(item);
        }
        object["has." + name] = data(!children.empty());
        object[name] = std::move(list);
    }
    return object;
}

class CRecordContext : public kainjow::mustache::basic_context<std::string> {
public:
    explicit CRecordContext(const data& root) : open_{&root} {}

    void push(const data* value) override { open_.push_back(value); }
    void pop() override { open_.pop_back(); }

    const data* get(const std::string& name) const override {
        constexpr std::string_view kScript = "script.";
        if (name == ".") return open_.back();
        if (name.starts_with(kScript)) {
            const data* field = get(name.substr(kScript.size()));
            return &made_.emplace_back(PrintJson(MakeJson(field ? field->string_value() : "")));
        }
        // A section over a field opens that field's text, not a new record.
        const auto record =
            std::find_if(open_.rbegin(), open_.rend(), [](auto* value) { return value && value->is_object(); });
        return (*record)->get(name);
    }

    const data* get_partial(const std::string& name) const override { return &made_.emplace_back(LoadTemplate(name)); }

private:
    std::vector<const data*> open_;
    mutable std::deque<data> made_;  // the engine takes pointers
};

void TidyClasses(pugi::xml_node element) {
    pugi::xml_attribute attribute = element.attribute("class");
    const std::string written = ReplaceAll(attribute.value(), "\n", " ");
    auto classes = Split(written, ' ');
    std::erase(classes, "");
    if (classes.empty()) {
        element.remove_attribute(attribute);
    } else {
        attribute = Join(classes, " ").c_str();
    }
}

void Tidy(pugi::xml_node parent) {
    for (pugi::xml_node element : parent.children()) {
        if (element.type() != pugi::node_element) continue;
        TidyClasses(element);
        Tidy(element);
        // HTML takes <div/> for a start tag, and forbids the end tags of these two.
        const std::string_view name = element.name();
        if (!element.first_child() && name != "input" && name != "hr") element.append_child(pugi::node_pcdata);
    }
}

}  // namespace

std::string Render(const std::string& name, const Record& record) {
    kainjow::mustache::mustache page(LoadTemplate(name));
    const data root = ToData(record);
    CRecordContext context(root);
    std::string text = page.render(context);
    if (!page.is_valid()) throw CDescriptionError("template " + name + ": " + page.error_message());
    return text;
}

std::string FormatHTML(std::string fragment) {
    constexpr unsigned kParseFlags =
        pugi::parse_escapes | pugi::parse_comments | pugi::parse_trim_pcdata | pugi::parse_fragment;
    std::erase(fragment, '\t');
    pugi::xml_document document;
    const auto result = document.load_buffer(fragment.data(), fragment.size(), kParseFlags, pugi::encoding_utf8);
    if (!result) throw CDescriptionError(Concat("generated page is malformed: ", result.description()));

    Tidy(document);
    std::ostringstream text;
    document.save(text, " ", pugi::format_indent | pugi::format_no_declaration);
    return text.str();
}

}  // namespace vantik::webhtml
