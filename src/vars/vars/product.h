#pragma once

#include <string_view>

#include "base/embedded_file.h"

namespace vantik {

EmbeddedFiles ProductDescriptionFiles();

namespace vars {

/// The process description of Vantik itself, without plug-ins, as XML text that lives as long as the library.
inline std::string_view ProductDescription() {
    return ProductDescriptionFiles().front().content;
}

}  // namespace vars
}  // namespace vantik
