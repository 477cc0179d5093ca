#pragma once

#include <string>
#include <vector>

#include "params/date.h"
#include "params/field.h"

namespace vantik {

using TextList = std::vector<std::string>;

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
            Field{"library", &PresetInfoRecord::library}.ReadOnly(),
            Field{"tags", &PresetInfoRecord::tags},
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
            Field{"library", &PresetFiltersRecord::library},
            Field{"tags", &PresetFiltersRecord::tags},
            Field{"newlibrary", &PresetFiltersRecord::newlibrary},
            Field{"newtags", &PresetFiltersRecord::newtags},
        };
    }
};

}  // namespace vantik
