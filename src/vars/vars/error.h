#pragma once

#include <stdexcept>

namespace vantik::vars {

/// A fault in a process description, found while it is read, merged or turned into pages.
class CDescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vantik::vars
