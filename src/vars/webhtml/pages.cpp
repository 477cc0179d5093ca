#include "vars/webhtml/pages.h"

#include "base/text.h"
#include "vars/webhtml/layout.h"
#include "vars/webhtml/render.h"
#include "vars/webhtml/variable_descr.h"
#include "vars/webxml/screens.h"

namespace vantik::webhtml {
namespace {

// What the templates leave for PersonalizePage. A description cannot forge these, since its "<" is always escaped.
constexpr std::string_view kNeedsViewPreset = "<!--needs-view-preset-->";
constexpr std::string_view kCsrfField = "<!--csrf-field-->";

struct Fragment {
    const char* file;
    const char* templateName;
    const char* screen;
    bool onlyWithContent = false;
};

constexpr Fragment kFragments[] = {
    {"work.html", "work", "Work"},
    {"vumeters.html", "vu", "Vumeters"},
    {"setup.html", "setup", "Setup"},
    {"setup_header.html", "setup_header", "Setup"},
    {"presetbar.html", "presetbar", "PresetBar"},
    {"statusbar.html", "statusbar", "StatusBar"},
    {"channelbar.html", "channelbar", "ChannelBar"},
    {"headertab.html", "headertab", "Work"},
    {"vutable.html", "vutable", "VuTable"},
    {"vumeterspanel.html", "vupanel", "VuPanel", true},
};

vars::CProcess LoadProcess(std::string_view description, std::string_view port) {
    const char* step = "parse vars.xml";
    try {
        vars::CProcess process(description);
        step = "initialize process";
        process.Initialize();
        return process;
    } catch (const vars::CDescriptionError& error) {
        throw vars::CDescriptionError(Concat("failed to ", step, " from port ", port, " : ", error.what()));
    }
}

}  // namespace

GeneratedPages GeneratePages(std::string_view description, std::string_view port) {
    const vars::CProcess process = LoadProcess(description, port);
    webxml::Record screens = webxml::CreateWebXML(process);
    LayOut(screens);

    GeneratedPages pages;
    pages.hasAdvertise = process.HasAdvertise();
    for (const auto& [file, templateName, screen, onlyWithContent] : kFragments) {
        if (onlyWithContent && screens.List(screen).empty()) continue;
        const webxml::Record shown{.fields = screens.fields, .lists = {{screen, screens.List(screen)}}};
        pages.files[file] = FormatHTML(Render(templateName, shown));
    }
    pages.files["variabledescr.js"] = CreateVariableDescrJSON(process);
    return pages;
}

std::string PersonalizePage(std::string_view page, bool mayViewPreset, std::string_view csrfField) {
    if (page.starts_with(kNeedsViewPreset)) {
        if (!mayViewPreset) return {};
        page.remove_prefix(kNeedsViewPreset.size());
    }
    return ReplaceAll(page, kCsrfField, csrfField);
}

}  // namespace vantik::webhtml
