/*
 * Sends exported presets as file downloads. DownloadExport finds the bundle under the rest of the
 * path and checks its structure before the other functions index into it. A single preset goes out
 * as a JSON file of its own, several as a zip archive with one file each. The two routes differ
 * only in the bound Source, which decides the file names and extensions.
 */
#include <ctime>

#include "base/text.h"
#include "platform/console.h"
#include "server/routes.h"
#include "storage/preset_files.h"
#include "tools/webutils/content.h"

namespace vantik::server {
namespace {

enum class Source { User, Factory };

/// Path separators become the look-alikes that they are in the names of preset files.
std::string MapSeparators(std::string_view name) {
    // Going to a file name and back leaves just the replaced characters. The dereference relies on
    // every name made by PresetFileName having a stem.
    return std::string(*PresetFileStem(PresetFileName(name)));
}

http::Response InternalError(std::string_view reason) {
    // The status is 404 in spite of the wording, and the reason is sent to the client as plain
    // text.
    return http::PlainText(404, Concat("Internal error, ", reason));
}

http::Response Download(std::string_view mediaType, std::string_view fileName, std::string content) {
    http::Response response = http::Content(200, mediaType, std::move(content));
    response.headers.Add("Content-Disposition", webutils::Attachment(MapSeparators(fileName)));
    return response;
}

std::string Today() {
    const std::tm now = platform::LocalTime(std::time(nullptr));
    // The size of the literal counts its terminating zero, which makes 11 bytes. strftime returns
    // 10 without the zero, and that becomes the string's length.
    char text[sizeof "YYYY-MM-DD"];
    return {text, std::strftime(text, sizeof text, "%F", &now)};
}

http::Response DownloadPreset(const Json& preset, Source source, std::string_view extension) {
    // A factory preset without "presetinfo" is named by its own "name" and always gets ".pst".
    // Otherwise, with the name "Natural" and the extension "abc", the file is
    // "FACTORY-Natural.abc" for a factory preset and "Natural.abc" for a user's.
    const std::string fileName = source == Source::Factory && !FindMember(preset, "presetinfo")
                                     ? Concat(StringOf(preset["name"]), ".pst")
                                     : Concat(source == Source::Factory ? "FACTORY-" : "",
                                              StringOf(preset["presetinfo"]["name"]), ".", extension);
    return Download("application/octet-stream", fileName, PrintJson(preset));
}

http::Response DownloadArchive(const Json& bundle, Source source, std::string_view extension) {
    const auto processor = FindString(bundle, "processor");
    if (!processor) return InternalError("processor name not found");

    std::map<std::string, std::string> files;
    for (const auto& [name, preset] : bundle["presets"].GetObject()) {
        // In an archive, factory presets get "pst" whether or not they have "presetinfo", and the
        // name is the member's key in the bundle, not one from inside the preset.
        const std::string fileName = Concat(StringOf(name), ".", source == Source::Factory ? "pst" : extension);
        // The map orders the entries by file name. Should two presets map to the same name, the
        // later one replaces the earlier.
        files[MapSeparators(fileName)] = PrintJson(preset) + "\n";
    }
    const std::string_view stem = source == Source::Factory ? "presetfactory-export-" : "preset-export-";
    try {
        return Download("application/zip", Concat(stem, *processor, "-", Today(), ".zip"), webutils::Zip(files));
    } catch (const std::runtime_error& error) {
        return InternalError(error.what());
    }
}

http::Response DownloadExport(Source source, Context& context) {
    // Held until the return, because `extension` below refers into it.
    const auto process = context.backend.process.Get();
    if (!process->info.usePresets) return http::PlainText(404, "Not allowed, no preset management");
    const auto bundle = context.backend.exports.Find(context.rest);
    if (!bundle) return InternalError("preset not found");
    const Json* presets = FindMember(*bundle, "presets");
    // DownloadArchive calls GetObject on this member and MemberBegin below needs an entry, so both
    // the type and the emptiness are settled first.
    if (!presets || !presets->IsObject()) return InternalError("bad json structure (1)");
    if (presets->ObjectEmpty()) return InternalError("no preset in json structure");

    const std::string& extension = process->info.presetExtension;
    // A lone preset is passed without its key, so its file name comes from the preset's own
    // content.
    return presets->MemberCount() == 1 ? DownloadPreset(presets->MemberBegin()->value, source, extension)
                                       : DownloadArchive(*bundle, source, extension);
}

}  // namespace

void AddPresetDownloadRoutes(CRouter& router) {
    router.Add(CRouter::kAnyMethod, "/presetexport/*", std::bind_front(DownloadExport, Source::User));
    router.Add(CRouter::kAnyMethod, "/presetexportfactory/*", std::bind_front(DownloadExport, Source::Factory));
}

}  // namespace vantik::server
