/*
 * Keeps header fields in the order they were added and builds the common responses, whose header
 * values pass through the cleaning in Add.
 */
#include "server/http/message.h"

#include <algorithm>

#include "base/text.h"

namespace vantik::http {

void CHeaders::Add(std::string_view name, std::string_view value) {
    // Characters are replaced one for one, so a CR LF pair becomes two blanks; the name is stored
    // as given.
    const auto breaksField = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    std::ranges::replace_if(fields_.emplace_back(name, value).second, breaksField, ' ');
}

std::string_view CHeaders::Get(std::string_view name) const {
    const auto field = std::ranges::find(fields_, ToLower(name), [](const Field& f) { return ToLower(f.first); });
    // The view points into the stored field, so it must not be used after a later Add.
    return field == fields_.end() ? std::string_view() : field->second;
}

Response Content(int status, std::string_view mediaType, std::string body) {
    Response response{.status = status, .body = std::move(body)};
    response.headers.Add("Content-Type", mediaType);
    return response;
}

Response PlainText(int status, std::string_view text) {
    return Content(status, "text/plain; charset=utf-8", std::string(text));
}

Response Redirect(int status, std::string_view location) {
    Response response{.status = status};
    response.headers.Add("Location", location);
    return response;
}

}  // namespace vantik::http
