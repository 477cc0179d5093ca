/*
 * Works out the headers that describe an answer's body, packs bodies as gzip or ZIP, and repairs
 * broken UTF-8. The functions do not depend on each other and keep no state between calls; all
 * work happens in memory. The zlib and libzip objects are held by smart pointers with their own
 * release functions, so they are freed on an exception as well.
 */
#include "tools/webutils/content.h"

#define ZLIB_CONST
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <tuple>

#include "base/json.h"
#include "tools/webutils/url.h"

namespace vantik::webutils {
namespace {

constexpr std::pair<std::string_view, std::string_view> kMediaTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".xml", "text/xml; charset=utf-8"},
    {".xsl", "text/xsl; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".gif", "image/gif"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".ico", "image/vnd.microsoft.icon"},
    {".ttf", "font/ttf"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
};

const Bytef* Bytes(std::string_view text) {
    return reinterpret_cast<const Bytef*>(text.data());
}

void AddToZip(zip_t* archive, const std::string& name, const std::string& content) {
    // The final 0 leaves the content with the caller. libzip reads it only when the archive is
    // closed, so the strings must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_GUESS) : -1;
    if (index < 0) {
        // Adding a file takes over the source only on success, so after a failure it is freed
        // here. A null source is allowed.
        zip_source_free(source);
        throw std::runtime_error("failed to create preset in zip");
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
        throw std::runtime_error("failed to write preset in zip");
    }
}

}  // namespace

std::string_view MediaType(std::string_view fileName) {
    // The dot is part of each extension and case counts: "a.woff2" does not match ".woff", and
    // "a.PNG" gets the fallback type.
    for (const auto& [extension, type] : kMediaTypes) {
        if (fileName.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

std::string EntityTag(std::string_view body) {
    // A 32-bit value has at most 8 hexadecimal digits, so the buffer always suffices. A checksum
    // of 0x00012ab3 gives "12ab3".
    char digits[8];
    const auto crc = static_cast<uint32_t>(crc32_z(0, Bytes(body), body.size()));
    return {digits, std::to_chars(digits, std::end(digits), crc, 16).ptr};
}

std::string Gzip(std::string_view body) {
    // Adding 16 to the window bits, 15 + 16 = 31, makes zlib write a gzip header and trailer in
    // place of its own format.
    constexpr int kWindowWithGzipFrame = MAX_WBITS + 16;
    constexpr int kMemoryLevel = 8;
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kWindowWithGzipFrame, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
    const std::unique_ptr<z_stream, int (*)(z_stream*)> release(&stream, deflateEnd);
    std::string packed(deflateBound(&stream, body.size()), '\0');  // with that much room one call does it all
    stream.next_in = Bytes(body);
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    // The bound is an upper limit, so the unused rest is cut off.
    packed.resize(stream.total_out);
    return packed;
}

std::string Zip(const std::map<std::string, std::string>& files) {
    const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> memory(
        zip_source_buffer_create(nullptr, 0, 0, nullptr), zip_source_free);
    std::unique_ptr<zip_t, void (*)(zip_t*)> archive(zip_open_from_source(memory.get(), ZIP_TRUNCATE, nullptr),
                                                     zip_discard);
    // Opening takes over the source only on success. The extra reference is therefore added after
    // this check, and `memory` can still read the finished bytes once the archive is gone.
    if (!archive) throw std::bad_alloc();
    zip_source_keep(memory.get());  // the archive has taken over one reference
    for (const auto& [name, content] : files) AddToZip(archive.get(), name, content);
    // The files are compressed here, not in AddToZip. If closing fails the archive still exists,
    // and its deleter discards it.
    if (zip_close(archive.get()) != 0) throw std::runtime_error("failed to close zip");
    std::ignore = archive.release();  // closing has freed it

    zip_stat_t status;
    if (zip_source_stat(memory.get(), &status) != 0 || zip_source_open(memory.get()) != 0) {
        throw std::runtime_error("failed to close zip");
    }
    std::string bytes(status.size, '\0');
    zip_source_read(memory.get(), bytes.data(), bytes.size());
    zip_source_close(memory.get());
    return bytes;
}

std::string Attachment(std::string_view fileName) {
    std::string plainName(fileName);
    // Works byte by byte: a two-byte UTF-8 letter becomes two underscores, and the exact name then
    // follows percent-encoded in `filename*`. Replacing quotes, backslashes and control characters
    // keeps the name from ending the quoted string or the header line.
    std::ranges::replace_if(
        plainName, [](unsigned char c) { return c < ' ' || c > '~' || c == '"' || c == '\\'; }, '_');
    const std::string header = "attachment; filename=\"" + plainName + "\"";
    return plainName == fileName ? header : header + "; filename*=UTF-8''" + PercentEncode(fileName);
}

std::string RepairUtf8(std::string_view text) {
    std::string repaired;
    repaired.reserve(text.size());
    while (!text.empty()) {
        rapidjson::MemoryStream rest(text.data(), text.size());
        unsigned codePoint = 0;
        // Decoding moves `rest` past one character, so Tell gives its length. After a failure only
        // one byte is skipped, so that a good character right behind a bad byte survives: "a", the
        // byte 0xFF and "b" become "a", U+FFFD and "b". A sequence cut off by the end of the text
        // is invalid too.
        const bool valid = rapidjson::UTF8<>::Decode(rest, &codePoint);
        repaired += valid ? text.substr(0, rest.Tell()) : "\uFFFD";
        text.remove_prefix(valid ? rest.Tell() : 1);
    }
    return repaired;
}

}  // namespace vantik::webutils
