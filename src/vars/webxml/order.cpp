/*
 * Merges the object entries of the preset and settings lists into the two orders that the screen
 * builders follow, and expands entries into the elements and workspaces to draw. CreateOrderBlocs
 * compares the insert points of both lists first, because Interleave walks them in step and counts
 * on finding the same names in each. PlaceWorkspaces follows whichever order its caller hands it
 * and relies on ElementsOf to turn a channel count into numbered scopes.
 */
#include "vars/webxml/order.h"

#include <algorithm>
#include <set>

#include "vars/vars/merge.h"
#include "vars/vars/numbers.h"

namespace vantik::webxml {
namespace {

/// Every element is built in the host's memory, so a stray count must not reach the loops.
constexpr int kMaxElements = 4096;

using Entries = std::vector<ListEntry>;
using Names = std::set<std::string>;

// A set, so the comparison in CreateOrderBlocs ignores the sequence of the insert points and
// repeated names.
Names InsertPointsOf(const Entries& list) {
    Names names;
    for (const ListEntry& entry : list) {
        if (entry.IsInsertPoint()) names.insert(entry["id"]);
    }
    return names;
}

bool HasNamedPosition(const ListEntry& entry) {
    return std::ranges::find(vars::kPositions, entry["pos"]) == vars::kPositions.end();
}

/// Walks both lists in step from one insert point to the next, and puts at each the entries that name it.
Entries Interleave(const CProcess& process, const Names& insertPoints) {
    // With the preset x, A, y, the settings s, A, t and an entry p that names the insert point A,
    // the result is x, s, p, y, t.
    Entries order;
    // Entries that name an insert point are added by the copy at that point, so adding them here
    // too would list them twice.
    const auto addUnlessHeldBack = [&](const ListEntry& entry) {
        if (entry.IsObject() && !insertPoints.contains(entry["pos"])) order.push_back(entry);
    };

    const Entries settings = process.Entries(Kind::SettingsList);
    auto cursor = settings.begin();
    Names placed;
    for (const ListEntry& entry : process.Entries(Kind::PresetList)) {
        addUnlessHeldBack(entry);
        const std::string& name = entry["id"];
        if (!entry.IsInsertPoint() || !placed.insert(name).second) continue;

        for (; cursor != settings.end() && !(cursor->IsInsertPoint() && (*cursor)["id"] == name); ++cursor) {
            addUnlessHeldBack(*cursor);
        }
        std::ranges::copy_if(process.ObjectEntries(), std::back_inserter(order),
                             [&](const ListEntry& held) { return held["pos"] == name; });
    }
    std::for_each(cursor, settings.end(), addUnlessHeldBack);
    return order;
}

}  // namespace

OrderBlocs CreateOrderBlocs(const CProcess& process) {
    const Names insertPoints = InsertPointsOf(process.Entries(Kind::PresetList));
    if (insertPoints != InsertPointsOf(process.Entries(Kind::SettingsList))) {
        throw CDescriptionError("Insertion points in preset and settings do not match");
    }

    OrderBlocs order{process.ObjectEntries(), {}};
    if (!insertPoints.empty() && std::ranges::any_of(order.bySignal, HasNamedPosition)) {
        order.bySignal = Interleave(process, insertPoints);
    }
    // One pass per position keeps the order of the signal within each position. An entry at an
    // insert point is matched under a substitute position, as its own would leave it out.
    for (const std::string_view position : vars::kPositions) {
        std::ranges::copy_if(order.bySignal, std::back_inserter(order.byPosition), [&](const ListEntry& entry) {
            return position == (insertPoints.contains(entry["pos"]) ? "" : entry["pos"]);
        });
    }
    return order;
}

// Defines are replaced before parsing, so a define can supply the number. 4096 passes and 4097
// throws; there is no lower limit here, and SetupTable checks for one itself.
int ChannelCount(const CProcess& process, const std::string& channel) {
    const auto count = vars::ParseDecimal(process.ReplaceDefines(channel));
    if (!count) throw CDescriptionError("Need a number for object_ref channel instead of " + channel);
    if (*count > kMaxElements) throw CDescriptionError("Too many elements in object_ref channel " + channel);
    return *count;
}

Scope ScopeOf(const CProcess& process, const ListEntry& entry) {
    return {process, entry, process.FindObject(entry["object"])};
}

std::vector<Scope> ElementsOf(const CProcess& process, const ListEntry& entry) {
    Scope scope = ScopeOf(process, entry);
    if (!scope.object) return {};
    if (entry["channel"].empty()) return {scope};

    std::vector<Scope> elements;
    const int count = ChannelCount(process, entry["channel"]);
    for (scope.index = 0; scope.index < count; ++scope.index) elements.push_back(scope);
    return elements;
}

std::vector<Placement> PlaceWorkspaces(const CProcess& process, const std::vector<ListEntry>& entries,
                                       std::string_view workspaceId) {
    // Each placement refers to a workspace inside the description, so it must not outlive the
    // description.
    std::vector<Placement> placements;
    for (const ListEntry& entry : entries) {
        for (const Scope& scope : ElementsOf(process, entry)) {
            for (const Element& workspace : scope.object->All(Kind::Workspace)) {
                if (workspace["id"] == workspaceId) placements.push_back({scope, workspace});
            }
        }
    }
    return placements;
}

std::string ElementSuffix(const Scope& scope) {
    return scope.index == vars::kNoIndex ? "" : "_" + std::to_string(scope.index);
}

}  // namespace vantik::webxml
