/*
 * Creates presets from the factory or from a client's document, and gathers stored ones into
 * export bundles. New and Import take the same path: find a unique name, check that it is free,
 * store the file and only then extend the list, so a failed store adds no entry. Both exports go
 * through MakeBundle and differ in whether all values are written and in what a failure tells the
 * caller.
 */
#include "storage/preset_exchange.h"

#include <set>
#include <vector>

#include "storage/stored_json.h"

namespace vantik {
namespace {

/// A preset that is named again is exported again. Without a limit, one request could ask for gigabytes.
constexpr std::size_t kMaxRepeatedNames = 100;

/// Nothing after the last ":" is no name; any other empty piece is one.
std::vector<std::string_view> SplitNames(std::string_view names) {
    // "a:b:" gives "a" and "b", "a::b" gives "a", "" and "b", and an empty text gives no names.
    auto pieces = Split(names, ':');
    if (pieces.back().empty()) pieces.pop_back();
    return pieces;
}

/// How many of the names lead to the same file as an earlier one.
std::size_t CountRepeats(const std::vector<std::string_view>& names) {
    std::set<std::string> files;
    for (const std::string_view name : names) files.insert(PresetFileName(name));
    // The set holds file names, so different names that lead to one file count as repeats as well.
    // For "a", "b", "a" the result is 3 - 2 = 1.
    return names.size() - files.size();
}

}  // namespace

JsonResult CPresetExchange::New(std::string_view factoryNames, std::optional<std::string_view> name,
                                std::vector<std::string>& created) {
    context_.Debug("CPreset::New factory=", factoryNames, name ? " name=" : "", name.value_or(""));
    for (const std::string_view factoryName : SplitNames(factoryNames)) {
        // A given name serves for each factory in turn; as the preset before it is already stored,
        // MakeUniqueName has to find another name for the next.
        if (JsonResult result = NewFromFactory(factoryName, name); !result) return result;
        // On success NewFromFactory has just appended its preset, so the last entry is the new
        // one, under the name it really got.
        created.push_back(context_.model.presetlist.back().name);
    }
    return {};
}

std::size_t CPresetExchange::CountNew(std::string_view factoryNames) {
    // Does not look the names up: an unknown factory counts here, though New stops at it.
    return SplitNames(factoryNames).size();
}

JsonResult CPresetExchange::NewFromFactory(std::string_view factoryName, std::optional<std::string_view> name) {
    const FactoryPreset* factory = FindFactoryPreset(factoryName);
    if (!factory) return LoggedFailure("New preset ", factoryName, ": failed to load factory ", factoryName);

    const std::string_view ownName = factory->displayname.empty() ? factory->name : factory->displayname;
    const PresetInfoRecord info = factory->NewPresetInfo(files_.MakeUniqueName(name.value_or(ownName)));
    // The name from MakeUniqueName is not taken for granted: it may still be in use or too long,
    // and storing under it could then replace another preset's file.
    if (!IsFree(info.name)) {
        return LoggedFailure("Failed to create preset: can not create more preset ", info.name);
    }
    if (!files_.Store(info.name, MakePresetDocument({.info = info, .withOnAirDate = true}))) {
        return LoggedFailure("Failed to save create preset ", info.name, context_.Cause());
    }
    context_.model.presetlist.push_back(info);
    return {};
}

JsonResult CPresetExchange::Import(std::string_view name, const Json& content) {
    constexpr std::string_view kFailed = "Failed to import preset: ";

    const Json* givenInfo = FindMember(content, "presetinfo");
    if (!givenInfo) return LoggedFailure(kFailed, "invalid data");
    PresetInfoRecord info;
    if (const auto read = FromJSON(*givenInfo, info, JSONFLAG_HIDDEN | JSONFLAG_SENT); !read) {
        return LoggedFailure(kFailed, "invalid presetinfo data:", read.FormatMessage());
    }
    if (!FindFactoryPreset(info.factory_name)) return LoggedFailure(kFailed, "Factory preset does not exists");

    // The name from the call replaces the one inside the content.
    info.name = files_.MakeUniqueName(name);
    if (!IsFree(info.name)) return LoggedFailure(kFailed, "can not import more preset ", info.name);

    // The values are stored as they came, once it is certain that they load.
    Json document = MakePresetDocument({.info = info, .withOnAirDate = true});
    // Only the information and the values are taken over; an undo history in the content is left
    // behind.
    if (const Json* values = FindMember(content, "preset")) AddMember(document, "preset", CopyJson(*values));
    // A trial run of what a later load does with this document. The parsed record is dropped, and
    // only the result counts.
    if (auto check = ParsePresetFile(document, info.name).result; !check) return check;

    if (!files_.Store(info.name, document)) {
        return LoggedFailure("Failed to save imported preset ", info.name, context_.Cause());
    }
    context_.model.presetlist.push_back(info);
    return {};
}

bool CPresetExchange::IsFree(std::string_view name) const {
    return name.size() <= CPresetFiles::kMaxNumberedNameBytes && !files_.Exists(name);
}

JsonResult CPresetExchange::Export(std::string_view names, Json& bundle) const {
    return MakeBundle(names, /*withAllValues=*/false, "Error exporting preset ", bundle);
}

JsonResult CPresetExchange::ExportFactory(std::string_view names, Json& bundle) const {
    // MakeBundle has already logged the reason, so dropping its message here loses nothing for the
    // log.
    if (MakeBundle(names, /*withAllValues=*/true, "Error exportfactory preset ", bundle)) return {};
    return JsonResult::Failure();
}

JsonResult CPresetExchange::MakeBundle(std::string_view names, bool withAllValues, std::string_view errorText,
                                       Json& bundle) const {
    const auto requested = SplitNames(names);
    // The same name 101 times makes 100 repeats and passes; once more makes 101 and is refused
    // before any file is read.
    if (CountRepeats(requested) > kMaxRepeatedNames) return LoggedFailure(errorText, "list: too many repeated names");

    const ParameterModel& model = context_.model;
    Json presets = JsonObject();
    for (const std::string_view name : requested) {
        // Loaded for the preset on air as well, so an export fails if that preset has no readable
        // file.
        const auto [stored, result] = files_.LoadPresetFile(name);
        if (!result) {
            VANTIK_LOG(Error) << errorText << name << ":" << result.FormatMessage();
            return result;
        }
        // The preset on air goes out with its unsaved edits.
        const bool isOnAir = name == model.presetinfo.name;
        // The parts hold a reference and pointers, not copies, so the loaded record has to live
        // until the document is made.
        const PresetParts parts{.info = isOnAir ? model.presetinfo : stored.presetinfo,
                                .withOnAirDate = true,
                                .values = isOnAir ? &model.preset : &stored.preset,
                                .withAllValues = withAllValues};
        AddMember(presets, parts.info.name, MakePresetDocument(parts));
    }
    // Assigned only once all presets are in, so a failure leaves the caller's bundle as it was.
    bundle = JsonObject("processor", model.processorname, "presets", std::move(presets));
    return {};
}

}  // namespace vantik
