#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "vars/vars/process.h"

namespace vantik::vars {

/// In place of an insert-point mask: the entries are placed by their own "pos" attribute.
inline constexpr std::int32_t kNoInsertPos = -1;

/// The values of a "pos" attribute, in the order in which they place entries and controls.
inline constexpr std::array<std::string_view, 3> kPositions{"first", "", "last"};

/// Adds a description that was initialised with a module name. Its objects go in front of the insert point of the
/// lowest bit of `position`.
/// @throws CDescriptionError, leaving `process` partly merged.
void MergePosition(CProcess& process, std::int32_t position, const CProcess& other);

}  // namespace vantik::vars
