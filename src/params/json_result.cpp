/*
 * Builds up a failure while it travels from the failing value to the outermost caller, then turns
 * it into one line of text. Steps are appended on the way out, so the path is stored innermost
 * first.
 */
#include "params/json_result.h"

#include "base/text.h"

namespace vantik {

JsonResult& JsonResult::PushPath(std::string_view key) {
    path.emplace_back(key);
    return *this;
}

JsonResult& JsonResult::PushIndex(std::size_t index) {
    return PushPath(Concat("[", std::to_string(index), "]"));
}

JsonResult& JsonResult::SetError(std::string_view text) {
    ok = false;
    message += text;
    return *this;
}

std::string JsonResult::FormatMessage() const {
    std::string text = message;
    // Walks the path backwards to print the outermost key first: the steps "[1]", "gate" give " in
    // gate.[1]".
    for (auto step = path.rbegin(); step != path.rend(); ++step) {
        text += step == path.rbegin() ? " in " : ".";
        text += *step;
    }
    return text;
}

std::string JsonTypeText(const Json& value) {
    // In the order of rapidjson::Type.
    static constexpr const char* kTypeNames[] = {"Null", "False", "True", "Object", "Array", "String", "Number"};
    return Concat(kTypeNames[value.GetType()], " (", PrintJson(value), ")");
}

JsonResult WaitingForAnObject(const Json& found) {
    return JsonResult::Failure("Invalid JSON syntax: waiting for an object but has " + JsonTypeText(found));
}

}  // namespace vantik
