/*
 * Turns preset documents into records and back. Both directions depend on the factory preset that
 * the information names: reading starts from its values and lays the stored ones over them, while
 * writing normally keeps just the differences. That is why the information is read before the
 * values.
 */
#include "storage/preset_document.h"

#include "base/log.h"
#include "base/text.h"
#include "storage/stored_json.h"

namespace vantik {
namespace {

JsonResult ReadRecord(const Json& document, std::string_view name, PresetFileRecord& record) {
    const auto failure = [name](const auto&... reason) {
        return JsonResult::Failure(Concat("Loading preset ", name, ": ", reason...));
    };

    const Json* info = FindMember(document, "presetinfo");
    if (!info) return failure("no presetinfo");
    if (const auto read = ReadStored(*info, record.presetinfo); !read) {
        return failure("bad presetinfo:", read.FormatMessage());
    }

    record.factory = FindFactoryPreset(record.presetinfo.factory_name);
    if (!record.factory) return failure("failed to load factory ", record.presetinfo.factory_name);
    // A document without a "preset" member, such as CPresetExchange::New stores, therefore yields
    // exactly the factory's values.
    record.preset = record.factory->preset;
    if (const Json* values = FindMember(document, "preset")) {
        if (auto read = ReadStored(*values, record.preset); !read) return read;
    }

    if (const Json* history = FindMember(document, "undoredo")) ReadStored(*history, record.undoredo);
    return {};
}

/// An object even when nothing differs.
Json WriteDifferences(const PresetRecord& values, PresetRecord base) {
    Json differences;
    DiffToJSON(differences, values, base, kStoredForm);
    // A preset equal to its factory preset is thus written as {} and not as null.
    if (differences.IsNull()) differences.SetObject();
    return differences;
}

Json WriteValues(const PresetParts& parts) {
    if (parts.withAllValues) return WriteStored(*parts.values);
    if (const FactoryPreset* factory = FindFactoryPreset(parts.info.factory_name)) {
        return WriteDifferences(*parts.values, factory->preset);
    }
    VANTIK_LOG(Error) << "Can not find factory " << parts.info.factory_name << " to save current preset";
    // Without a factory there is nothing to take differences from, so all values are written
    // rather than none.
    return WriteStored(*parts.values);
}

}  // namespace

PresetFileResult ParsePresetFile(const Json& document, std::string_view name) {
    PresetFileResult file;
    file.result = ReadRecord(document, name, file.record);
    return file;
}

Json MakePresetDocument(const PresetParts& parts, Json document) {
    AddMember(document, "presetinfo", parts.withOnAirDate ? AsJSON(parts.info) : WriteStored(parts.info));
    // Null values leave the member out, which lets Import append the client's own "preset"
    // afterwards.
    if (parts.values) AddMember(document, "preset", WriteValues(parts));
    if (parts.undoredo) AddMember(document, "undoredo", WriteStored(*parts.undoredo));
    return document;
}

}  // namespace vantik
