// The input is a description. It is made into pages as an instance's own, and again as that of a plug-in.

#include "fuzz/target.h"
#include "server/process_options.h"
#include "vars/vars/mux_vars.h"
#include "vars/webhtml/pages.h"

namespace vantik::fuzz {
namespace {

/// Stands in for the product's description, whose pages take long to make.
constexpr std::string_view kInstance = R"(<Process>
  <scales><scale mode="bool" id="on"/></scales>
  <objects><object id="gate"><preset><var id="on" scale="on"/></preset></object></objects>
  <preset><object id="gate" object="gate"/><insertpoint id="PLUGIN_INSERTPOS_INPUT"/></preset>
  <settings><insertpoint id="PLUGIN_INSERTPOS_INPUT"/></settings>
</Process>)";
constexpr int32_t kAfterInput = 2;

// Being refused, with the exception that the function names, is no fault.

void MakePages(std::string_view description) try {
    for (const auto& [name, page] : webhtml::GeneratePages(description, "fuzz").files) {
        Require(!name.ends_with(".html") || !Contains(page, "<blink"), "no text becomes markup", page);
    }
} catch (const vars::CDescriptionError&) {
}

void ReadOptions(std::string_view description) try {
    server::CProcessOptions::FromVarsXML(description).ByName();
} catch (const std::runtime_error&) {
}

}  // namespace

void Try(std::string_view input) {
    MakePages(input);
    ReadOptions(input);

    auto mux = vars::CMuxVars::Create(kInstance).value();
    if (mux.Add("showcase", input, kAfterInput)) MakePages(mux.Get());
}

}  // namespace vantik::fuzz
