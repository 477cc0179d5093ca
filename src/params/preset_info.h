#pragma once

#include <string>
#include <vector>

#include "params/date.h"
#include "params/field.h"

namespace vantik {

using TextList = std::vector<std::string>;

// Bytes. Every client receives these texts with every preset list, so a client may not make them any longer.
// A name stays short enough that its file name fits in the 255 bytes that file systems allow, even when each
// character is written as three, with a suffix such as "(1000)" and the extension; the longest factory preset
// name has 67.
inline constexpr int kMaxPresetNameBytes = 80;
inline constexpr int kMaxTagBytes = 64;  // of one tag or library
/// Of a preset's tags, of its libraries, and of each list of the filters. The factory presets have one of each.
inline constexpr std::size_t kMaxTagCount = 64;

/// What is known about a preset beside its values.
struct PresetInfoRecord {
    std::string name;
    std::string factory_name = "invalid";  // the factory preset it was made from
    Date create;
    Date modify;
    Date onair;  // when it was last put on air
    TextList library;
    TextList tags;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"name", &PresetInfoRecord::name}.ReadOnly(),
            Field{"factory_name", &PresetInfoRecord::factory_name}.ReadOnly(),
            Field{"create", &PresetInfoRecord::create}.ReadOnly(),
            Field{"modify", &PresetInfoRecord::modify}.ReadOnly(),
            Field{"onair", &PresetInfoRecord::onair}.ReadOnly().Volatile(),
            Field{"library", &PresetInfoRecord::library}.Range(0, kMaxTagBytes).MaxCount(kMaxTagCount).ReadOnly(),
            Field{"tags", &PresetInfoRecord::tags}.Range(0, kMaxTagBytes).MaxCount(kMaxTagCount),
        };
    }
};

/// Compares what is stored: unlike `==`, it leaves the on-air date aside.
bool PresetInfoEquals(const PresetInfoRecord& a, const PresetInfoRecord& b);

/// A factory preset as it is offered to users.
struct FactoryListEntry {
    std::string name;
    std::string displayname;
    TextList library;
    TextList tags;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"name", &FactoryListEntry::name},
            Field{"displayname", &FactoryListEntry::displayname},
            Field{"library", &FactoryListEntry::library},
            Field{"tags", &FactoryListEntry::tags},
        };
    }
};

/// The libraries and tags by which users narrow the list of stored presets, and that of factory presets (`new`).
struct PresetFiltersRecord {
    TextList library;
    TextList tags;
    TextList newlibrary;
    TextList newtags;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"library", &PresetFiltersRecord::library}.Range(0, kMaxTagBytes).MaxCount(kMaxTagCount),
            Field{"tags", &PresetFiltersRecord::tags}.Range(0, kMaxTagBytes).MaxCount(kMaxTagCount),
            Field{"newlibrary", &PresetFiltersRecord::newlibrary}.Range(0, kMaxTagBytes).MaxCount(kMaxTagCount),
            Field{"newtags", &PresetFiltersRecord::newtags}.Range(0, kMaxTagBytes).MaxCount(kMaxTagCount),
        };
    }
};

}  // namespace vantik
