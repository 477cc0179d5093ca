#pragma once

#include <map>
#include <string>
#include <string_view>

/// Describing and packing the body of an answer.
namespace vantik::webutils {

/// By the file name's extension.
std::string_view MediaType(std::string_view fileName);

/// The CRC-32 of the body in lower-case hexadecimal, without leading zeros and without quotes.
std::string EntityTag(std::string_view body);

std::string Gzip(std::string_view body);

/// A ZIP archive of Deflate-compressed files, given by name. Throws std::runtime_error.
std::string Zip(const std::map<std::string, std::string>& files);

/// The Content-Disposition that makes a browser save the body under this name.
std::string Attachment(std::string_view fileName);

/// The text with U+FFFD for every byte that is not UTF-8. A browser drops a WebSocket over a single such byte.
std::string RepairUtf8(std::string_view text);

}  // namespace vantik::webutils
