#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantik::webutils {

/// Nothing when a percent sign starts no valid escape.
std::optional<std::string> PercentDecode(std::string_view text);
std::string PercentEncode(std::string_view text);

/// The fields of a query or of a URL-encoded form, in their order.
struct Form {
    /// A field costs thirty times the two bytes that a stranger needs to send it.
    static constexpr size_t kMaxFields = 1000;

    std::vector<std::pair<std::string, std::string>> fields;
    bool malformed = false;  ///< some field could not be decoded and is left out, or there are too many and all are

    /// Takes unescaped braces and quotes too, as browsers and people send them.
    static Form Parse(std::string_view encoded);

    std::optional<std::string> First(std::string_view name) const;
    std::vector<std::string> All(std::string_view name) const;
};

/// The address of a page as the browser must ask for it, also through a proxy that serves us under a prefix: below
/// the prefix when there is one and it is a path, else beside the referring page, else the page name itself.
std::string GetRelativePage(std::string_view page, std::string_view forwardedPrefix, std::string_view referer);

/// Whether an Origin header, or the address in a Referer header, names a web page at the host and port of a Host
/// header.
bool IsOriginOfHost(std::string_view origin, std::string_view host);

/// Whether a browser that is sent to this address stays at the host and port of a Host header: a path, or a web
/// address of that host. Browsers read "//", "/\" and "\\" alike as the start of another host, and drop tabs and line
/// breaks first.
bool IsSameSiteLocation(std::string_view location, std::string_view host);

}  // namespace vantik::webutils
