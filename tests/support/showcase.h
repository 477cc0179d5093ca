#pragma once

#include <string>

#include "base/embedded_file.h"
#include "vars/vars/mux_vars.h"
#include "vars/vars/product.h"

namespace vantik {

EmbeddedFiles ShowcaseFiles();

/// The description of a plug-in that uses every kind of control. It must be merged under the name "showcase".
inline std::string_view ShowcaseDescription() {
    return ShowcaseFiles().front().content;
}

/// The product's description with the showcase at the insert point after the input. Link `vantik_vars` to use it.
inline std::string ProductWithShowcase() {
    auto mux = vars::CMuxVars::Create(vars::ProductDescription()).value();
    if (!mux.Add("showcase", ShowcaseDescription(), 2)) throw vars::CDescriptionError(mux.Error());
    return mux.Get();
}

}  // namespace vantik
