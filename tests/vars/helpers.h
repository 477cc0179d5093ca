#pragma once

#include <gmock/gmock.h>

#include <pugixml.hpp>
#include <string>
#include <utility>

#include "vars/vars/process.h"

namespace vantik {

/// An initialised description with that content.
inline vars::CProcess Described(const std::string& content, const std::string& module = {}) {
    vars::CProcess process("<Process>" + content + "</Process>");
    process.Initialize(module);
    return process;
}

/// The text that the action gives, or "!" and the message of its fault.
std::string Outcome(auto action) {
    try {
        return action();
    } catch (const vars::CDescriptionError& error) {
        return std::string("!") + error.what();
    }
}

/// XML or a page fragment, to be asked with XPath.
class CMarkup {
public:
    explicit CMarkup(const std::string& text) {
        EXPECT_TRUE(document_.load_string(text.c_str(), pugi::parse_default | pugi::parse_fragment)) << text;
    }

    /// The value of an expression, or the texts of all the nodes it selects with "; " between them.
    std::string operator()(const std::string& xpath) const {
        const pugi::xpath_query query(xpath.c_str());
        if (query.return_type() != pugi::xpath_type_node_set) return query.evaluate_string(document_);

        auto nodes = query.evaluate_node_set(document_);
        nodes.sort();
        std::string texts;
        for (const char* separator = ""; const auto& node : nodes) {
            texts += std::exchange(separator, "; ");
            texts += node.attribute() ? node.attribute().value() : node.node().text().get();
        }
        return texts;
    }

    using Expectations = std::initializer_list<std::pair<std::string, std::string>>;

    void Expect(Expectations expectations) const {
        for (const auto& [xpath, expected] : expectations) {
            EXPECT_EQ((*this)(xpath), expected) << xpath;
        }
    }

private:
    pugi::xml_document document_;
};

}  // namespace vantik
