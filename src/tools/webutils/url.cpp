/*
 * Decodes and encodes URL text, splits forms into fields, builds page addresses behind a proxy,
 * and checks whether an address stays on a host. The form parser and PercentDecode share Decode
 * and differ in how they read a plus sign. IsSameSiteLocation cleans the address as a browser
 * would and leaves those with a scheme to IsOriginOfHost.
 */
#include "tools/webutils/url.h"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <boost/url/url_view.hpp>
#include <cctype>
#include <filesystem>

#include "base/text.h"

namespace vantik::webutils {
namespace {

namespace urls = boost::urls;

std::optional<std::string> Decode(std::string_view text, bool plusIsBlank) {
    // The escapes are checked here, so "%4" yields nothing and the decoding below meets only valid
    // ones.
    const auto checked = urls::make_pct_string_view(text);
    if (!checked) return std::nullopt;
    urls::encoding_opts options;
    options.space_as_plus = plusIsBlank;
    return checked->decode(options);
}

std::filesystem::path PathOf(const urls::url_view& url) {
    return url.encoded_path().empty() ? "/" : std::string(url.encoded_path());
}

/// The URL with the page joined to a directory of it.
std::string WithPage(const urls::url_view& url, const std::filesystem::path& directory, std::string_view page) {
    const std::string_view text = url.buffer();
    const size_t pathEnd = std::min(text.find_first_of("?#"), text.size());
    return Concat(text.substr(0, pathEnd - url.encoded_path().size()), (directory / page).lexically_normal().string(),
                  text.substr(pathEnd));
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text) {
    return Decode(text, false);
}

std::string PercentEncode(std::string_view text) {
    // Escapes a slash too, so this suits a single path segment or value: "a/b c" becomes
    // "a%2Fb%20c".
    return urls::encode(text, urls::unreserved_chars);
}

Form Form::Parse(std::string_view encoded) {
    // Counts separators before anything is split or copied: 999 of them mean 1000 fields and pass,
    // 1000 are refused. Empty fields count too.
    if (static_cast<size_t>(std::ranges::count(encoded, '&')) >= kMaxFields) return {{}, true};
    Form form;
    for (const std::string_view field : Split(encoded, '&')) {
        // Only the first equals sign separates, so "a=1=2" has the value "1=2". Without one, both
        // positions are clamped to the end and the value is empty.
        const size_t equals = std::min(field.find('='), field.size());
        auto name = Decode(field.substr(0, equals), true);
        auto value = Decode(field.substr(std::min(equals + 1, field.size())), true);
        if (!name || !value) {
            form.malformed = true;
        } else if (!field.empty()) {
            form.fields.emplace_back(std::move(*name), std::move(*value));
        }
    }
    return form;
}

std::optional<std::string> Form::First(std::string_view name) const {
    const std::vector<std::string> values = All(name);
    return values.empty() ? std::nullopt : std::optional(values.front());
}

std::vector<std::string> Form::All(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [fieldName, value] : fields) {
        if (fieldName == name) values.push_back(value);
    }
    return values;
}

std::string GetRelativePage(std::string_view page, std::string_view forwardedPrefix, std::string_view referer) {
    const auto prefix = urls::parse_uri_reference(forwardedPrefix);
    // An empty text parses as a valid reference, hence the test for it. A prefix with a scheme or
    // host, such as "//other/x", is passed over, since it would lead to another site.
    if (prefix && !forwardedPrefix.empty() && !prefix->has_scheme() && !prefix->has_authority()) {
        return WithPage(*prefix, PathOf(*prefix), page);
    }
    if (const auto from = urls::parse_uri_reference(referer); from && !referer.empty()) {
        // The page takes the place of the last path segment here, while a prefix above is kept
        // whole.
        return WithPage(*from, PathOf(*from).parent_path(), page);
    }
    return std::string(page);
}

bool IsSameSiteLocation(std::string_view location, std::string_view host) {
    std::string address;
    for (const char c : location) {
        const bool isLeadingBlank = address.empty() && static_cast<unsigned char>(c) <= ' ';
        if (c != '\t' && c != '\n' && c != '\r' && !isLeadingBlank) address += c;
    }

    // A colon marks a scheme only when it comes before any slash, query or fragment: "a/b:c" is a
    // path.
    const size_t schemeEnd = address.find_first_of(":/?#\\");
    const bool hasScheme = schemeEnd != std::string::npos && schemeEnd > 0 && address[schemeEnd] == ':' &&
                           std::isalpha(static_cast<unsigned char>(address[0]));
    if (hasScheme) return IsOriginOfHost(address, host);
    const auto isSlash = [](char c) { return c == '/' || c == '\\'; };
    return !(address.size() >= 2 && isSlash(address[0]) && isSlash(address[1]));
}

bool IsOriginOfHost(std::string_view origin, std::string_view host) {
    const auto url = urls::parse_uri(origin);
    const bool isWeb = url && (url->scheme_id() == urls::scheme::http || url->scheme_id() == urls::scheme::https);
    return isWeb && !host.empty() && ToLower(url->encoded_host_and_port()) == ToLower(host);
}

}  // namespace vantik::webutils
