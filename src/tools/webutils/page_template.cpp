/*
 * Turns JSON into the data type of the Mustache library and renders a parsed template with it. The
 * constructor throws on a bad template, so Render can rely on a valid one.
 */
#include "tools/webutils/page_template.h"

#include <kainjow/mustache.hpp>
#include <mutex>

#include "base/text.h"

namespace vantik::webutils {
namespace {

namespace mustache = kainjow::mustache;

mustache::data ToData(const Json& value) {
    if (value.IsObject()) {
        mustache::data object;
        for (const auto& member : value.GetObject()) {
            object.set(std::string(StringOf(member.name)), ToData(member.value));
        }
        return object;
    }
    if (value.IsArray()) {
        mustache::data list(mustache::data::type::list);
        for (const Json& element : value.GetArray()) list.push_back(ToData(element));
        return list;
    }
    if (value.IsString() && value.GetStringLength() > 0) return std::string(StringOf(value));
    // An empty text falls through to here and becomes false, so a section on it is skipped.
    // Numbers and null become false as well.
    return value.IsTrue();
}

}  // namespace

struct CPageTemplate::Engine {
    explicit Engine(std::string_view text) : parsed(std::string(text)) {}

    mustache::mustache parsed;
    std::mutex mutex;  // rendering is not const
};

CPageTemplate::CPageTemplate(std::string_view name, std::string_view text) : engine_(std::make_unique<Engine>(text)) {
    if (!engine_->parsed.is_valid()) throw std::runtime_error(Concat(name, ": ", engine_->parsed.error_message()));
}

// Defined here because unique_ptr can destroy only a complete Engine, which the header merely
// declares.
CPageTemplate::~CPageTemplate() = default;

std::string CPageTemplate::Render(const Json& data) const {
    const mustache::data context = ToData(data);
    // The data is converted before the lock is taken, so threads wait for each other only while
    // rendering.
    const std::lock_guard lock(engine_->mutex);
    return engine_->parsed.render(context);
}

}  // namespace vantik::webutils
