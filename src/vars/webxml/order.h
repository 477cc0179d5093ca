#pragma once

#include <string>
#include <vector>

#include "vars/webxml/record.h"

namespace vantik::webxml {

/// The object entries of the preset and of the settings as one list.
struct OrderBlocs {
    /// In the order of the signal, a plug-in's entries at its insert point.
    std::vector<ListEntry> bySignal;

    /// The same with the entries placed "first" and "last" at the ends. Entries of any other position are left out.
    std::vector<ListEntry> byPosition;
};

OrderBlocs CreateOrderBlocs(const CProcess& process);

/// The number of elements that a "channel" attribute asks for.
int ChannelCount(const CProcess& process, const std::string& channel);

/// The entry as a whole, with no element chosen. Its object is null when the description lacks it.
Scope ScopeOf(const CProcess& process, const ListEntry& entry);

/// One scope for each element of an array entry, or the entry's only one; none when its object is missing.
std::vector<Scope> ElementsOf(const CProcess& process, const ListEntry& entry);

/// One workspace of one element of one entry.
struct Placement {
    Scope scope;
    const Element& workspace;
};

/// Entry by entry and element by element, the workspaces of that id.
std::vector<Placement> PlaceWorkspaces(const CProcess& process, const std::vector<ListEntry>& entries,
                                       std::string_view workspaceId);

/// What an element id gains for the scope's element: "_2", or nothing outside arrays.
std::string ElementSuffix(const Scope& scope);

}  // namespace vantik::webxml
