/*
 * Merges one initialised description into another. MergePosition goes through the sections in
 * turn: defines are compared, scales, structs, objects and meter tables are appended, list entries
 * go to an insert point or are sorted, and bars are joined and sorted. It changes the target
 * directly, so a caller that wants all or nothing has to pass a copy.
 */
#include "vars/vars/merge.h"

#include <algorithm>

namespace vantik::vars {
namespace {

/// By bit of the insert-point mask, lowest first.
constexpr std::array kInsertPointNames{"PLUGIN_INSERTPOS_BEFOREINPUT", "PLUGIN_INSERTPOS_INPUT",
                                       "PLUGIN_INSERTPOS_BEFORECLIP", "PLUGIN_INSERTPOS_BEFOREOUTPUT",
                                       "PLUGIN_INSERTPOS_OUTPUT"};

std::string InsertPointName(std::int32_t mask) {
    for (std::size_t bit = 0; bit < kInsertPointNames.size(); ++bit) {
        // The lowest bit wins: a mask of 6 has bits 1 and 2 set and gives PLUGIN_INSERTPOS_INPUT.
        // A mask with none of the five bits gives the name for none.
        if (mask & (1 << bit)) return kInsertPointNames[bit];
    }
    return "PLUGIN_INSERTPOS_NONE";
}

void Append(Element& parent, const Element& other, Kind kind) {
    std::ranges::copy(other.All(kind), std::back_inserter(parent.All(kind)));
}

/// Sorts by the "pos" attribute, keeping the order of equals. A fault names `what` and the attribute `key`.
void SortByPosition(std::vector<Element>& elements, const std::string& what, const char* key) {
    const auto rank = [](const Element& element) {
        // The rank is the place in kPositions. An insert point counts as unplaced whatever its
        // "pos" says, so it stays between the first and the last entries.
        return std::ranges::find(kPositions, element.name == "insertpoint" ? "" : element["pos"]);
    };
    // An unknown position would rank behind "last", so all are checked before anything is moved.
    for (const Element& element : elements) {
        if (rank(element) == kPositions.end()) {
            throw CDescriptionError(what + " " + element[key] + " has bad position " + element["pos"]);
        }
    }
    std::ranges::stable_sort(elements, {}, rank);
}

void MergeDefines(Element& defines, const Element& other) {
    for (const Element& define : other.All(Kind::Define)) {
        const Element* known = defines.Find(Kind::Define, define["id"]);
        if (!known) {
            // A define known with the same value is skipped, so modules may repeat each other's
            // defines.
            defines.All(Kind::Define).push_back(define);
        } else if ((*known)["value"] != define["value"]) {
            throw CDescriptionError("Duplicate define '" + define["id"] + "' with different value");
        }
    }
}

void MergeList(Element& list, std::int32_t position, const Element& other) {
    auto& entries = list.All(Kind::ListEntry);
    // Must come before the mask is read: -1 has all bits set and would pass for the first insert
    // point.
    if (position == kNoInsertPos) {
        Append(list, other, Kind::ListEntry);
        SortByPosition(entries, "Object", "id");
        return;
    }
    const std::string name = InsertPointName(position);
    const auto insertPoint = std::ranges::find_if(
        entries, [&](const Element& entry) { return entry.name == "insertpoint" && entry["id"] == name; });
    // A copy, since the other description is const and its entries are marked below.
    auto added = other.All(Kind::ListEntry);
    for (Element& entry : added) {
        // The mark records where the entry was put; an entry with a position of its own keeps it.
        if (insertPoint != entries.end() && !entry.Has("pos")) entry.Set("pos", name);
    }
    // Inserting in front of the point keeps the order of merging: after modules A and B the list
    // reads A, B, insert point. Without such a point the entries go to the end.
    entries.insert(insertPoint, added.begin(), added.end());
}

void MergeBar(Element& bar, const Element& other, const std::string& barName) {
    Append(bar, other, Kind::Control);
    SortByPosition(bar.All(Kind::Control), barName + " Control", "var");
}

/// Leaves one bar for each id.
void MergePresetBars(Element& root, const Element& other) {
    Append(root, other, Kind::PresetBar);
    std::vector<Element> merged;
    for (const Element& bar : root.All(Kind::PresetBar)) {
        auto target = std::ranges::find_if(merged, [&](const Element& known) { return known["id"] == bar["id"]; });
        if (target == merged.end()) {
            target = merged.emplace(merged.end());
            // A merged bar takes over only the id and the controls. Two bars "process" with 2 and
            // 1 controls become one with 3.
            target->Set("id", bar["id"]);
        }
        MergeBar(*target, bar, "PresetBar");
    }
    root.All(Kind::PresetBar) = std::move(merged);
}

}  // namespace

void MergePosition(CProcess& process, std::int32_t position, const CProcess& other) {
    Element& root = process.Root();
    const Element& added = other.Root();

    MergeDefines(root.One(Kind::Defines), added.One(Kind::Defines));
    // No search for duplicates is made here; the ids are kept apart by the module prefix from
    // Initialize.
    Append(root.One(Kind::Scales), added.One(Kind::Scales), Kind::Scale);
    Append(root.One(Kind::Structs), added.One(Kind::Structs), Kind::Struct);
    Append(root.One(Kind::Objects), added.One(Kind::Objects), Kind::Object);

    // Equal paths would mean equal prefixes, and the names of the two could clash.
    if (process.ModulePath() == other.ModulePath()) throw CDescriptionError("Both objects have same path ?");
    MergeList(root.One(Kind::PresetList), position, added.One(Kind::PresetList));
    MergeList(root.One(Kind::SettingsList), position, added.One(Kind::SettingsList));

    MergePresetBars(root, added);
    MergeBar(root.One(Kind::StatusBar), added.One(Kind::StatusBar), "StatusBar");
    Append(root.One(Kind::VuTable), added.One(Kind::VuTable), Kind::VuTableItem);
    MergeBar(root.One(Kind::ChannelBar), added.One(Kind::ChannelBar), "ChannelBar");
    root.One(Kind::Options).innerXml += added.One(Kind::Options).innerXml;
}

}  // namespace vantik::vars
