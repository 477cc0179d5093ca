#include "storage/preset_files.h"

#include <cerrno>
#include <utility>

#include "services/json_file.h"
#include "storage/stored_json.h"

namespace vantik {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kPresetExtension = ".pst";
constexpr int kMaxNameNumber = 1000;

constexpr std::pair<std::string_view, std::string_view> kLookAlikes[] = {
    {"/", "\u2215"},     // division slash
    {"\\", "\u2216"},    // set minus
    {":", "\u2236"},     // ratio
    {"\0"sv, "\u2400"},  // symbol for null: a zero byte would end the file name early
};

}  // namespace

std::string PresetFileName(std::string_view presetName) {
    std::string fileName = Concat(presetName, kPresetExtension);
    for (const auto& [character, lookAlike] : kLookAlikes) fileName = ReplaceAll(fileName, character, lookAlike);
    return fileName;
}

std::optional<std::string_view> PresetFileStem(std::string_view fileName) {
    if (!fileName.ends_with(kPresetExtension) || fileName.find('/') != std::string_view::npos) return std::nullopt;
    return fileName.substr(0, fileName.size() - kPresetExtension.size());
}

bool CPresetFiles::Exists(std::string_view name) const {
    return context_.provider->Exists(PresetFileName(name));
}

PresetFileResult CPresetFiles::LoadPresetFile(std::string_view name) const {
    Json document;
    if (context_.ReadFile(PresetFileName(name), document)) return ParsePresetFile(document, name);
    return {{}, JsonResult::Failure(context_.ReadFailure(Concat("preset ", name)))};
}

bool CPresetFiles::Store(std::string_view name, const Json& document) {
    // Such a name would be read back cut short, as that of another preset.
    if (name.find('\0') != std::string_view::npos) {
        context_.provider->SetLastError(EINVAL);
        return false;
    }
    return context_.provider->IsReadOnly() || SaveJSONFile(*context_.provider, document, PresetFileName(name));
}

bool CPresetFiles::Remove(std::string_view name) {
    return context_.provider->IsReadOnly() || context_.provider->Remove(PresetFileName(name));
}

std::string CPresetFiles::MakeUniqueName(std::string_view base) const {
    std::string name(base);
    for (int number = 1; number <= kMaxNameNumber && Exists(name); ++number) {
        name = Concat(base, "(", std::to_string(number), ")");
    }
    return name;
}

std::vector<PresetInfoRecord> CPresetFiles::ScanPresets() {
    CPresetProvider& provider = *context_.provider;
    std::vector<PresetInfoRecord> presets;
    for (const std::string& fileName : provider.List()) {
        const auto stem = PresetFileStem(fileName);
        auto info = stem ? ReadListEntry(fileName, *stem) : std::nullopt;
        if (!info) continue;

        if (FindFactoryPreset(info->factory_name)) {
            context_.RecallOnAirTime(*info);
            presets.push_back(std::move(*info));
        } else {
            VANTIK_LOG(Error) << "Loading preset " << *stem << ": factory does not exists anymore, remove";
            if (!provider.IsReadOnly()) provider.Rename(fileName, Concat(*stem, kSetAsideExtension));
        }
    }
    return presets;
}

std::optional<PresetInfoRecord> CPresetFiles::ReadListEntry(const std::string& fileName, std::string_view stem) const {
    Json document;
    if (!context_.ReadFile(fileName, document)) {
        VANTIK_LOG(Error) << context_.ReadFailure(Concat("preset ", stem));
        return std::nullopt;
    }
    const Json* member = FindMember(document, "presetinfo");
    if (!member) {
        VANTIK_LOG(Error) << "Loading preset " << stem << ": no name";
        return std::nullopt;
    }
    PresetInfoRecord info;
    if (const auto read = ReadStored(*member, info); !read) {
        VANTIK_LOG(Error) << "Loading preset " << stem << ": bad format:" << read.FormatMessage();
        return std::nullopt;
    }
    return info;
}

}  // namespace vantik
