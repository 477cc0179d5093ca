#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/preset_files.h"
#include "storage/storage_context.h"

namespace vantik {

/// Brings presets into the storage, from the factory or from a client, and hands them out again, as `CPreset`
/// describes. None of this touches the preset on air.
///
/// An export bundle is `{"processor": name, "presets": {name: preset document, ...}}`, without undo histories.
class CPresetExchange {
public:
    CPresetExchange(StorageContext& context, CPresetFiles& files) : context_(context), files_(files) {}

    /// Appends the name of each preset it makes to `created`. A failure keeps the presets made before it.
    JsonResult New(std::string_view factoryNames, std::optional<std::string_view> name,
                   std::vector<std::string>& created);
    /// How many presets `New` would make of the factory names.
    static std::size_t CountNew(std::string_view factoryNames);

    JsonResult Import(std::string_view name, const Json& content);
    JsonResult Export(std::string_view names, Json& bundle) const;

    /// A failure has no message.
    JsonResult ExportFactory(std::string_view names, Json& bundle) const;

private:
    /// Nor is a name longer than numbering makes of any name that a client may give, whose file name might not fit.
    bool IsFree(std::string_view name) const;
    JsonResult NewFromFactory(std::string_view factoryName, std::optional<std::string_view> name);
    JsonResult MakeBundle(std::string_view names, bool withAllValues, std::string_view errorText, Json& bundle) const;

    StorageContext& context_;
    CPresetFiles& files_;
};

}  // namespace vantik
