/*
 * Generates web pages for one sample plug-in and compares them with expected texts through XPath
 * queries. Each test takes a page by its file name and hands over pairs of a query and the text of
 * the nodes it finds, joined by semicolons in document order. A query that joins several paths
 * therefore also fixes the order in which the nodes stand on the page. Ids are built from the
 * names of the plug-in's parts, and several of them have to agree between pages or between an
 * element and the script call that looks for it.
 */
#include "helpers.h"
#include "support/showcase.h"
#include "vars/webhtml/pages.h"

// The markup that the browser's widgets rely on, read from the pages of the showcase plug-in.

namespace vantik::webhtml {
namespace {

// Generates all pages anew on each call and picks one. A name that was not generated throws, and
// so fails the test instead of giving an empty page.
CMarkup Page(const std::string& name) {
    return CMarkup(GeneratePages(ProductWithShowcase(), "").files.at(name));
}

// The result is the start of a path, to which callers add further steps. The id is put between
// single quotes and must not contain one.
std::string ById(const std::string& id) {
    return "//*[@id='" + id + "']";
}

// Begins with a slash so that it can follow the path of an element. It yields the values without
// the attribute names, so a new data attribute on such an element shows up as an additional value
// in the expected text.
const std::string kData = "/@*[starts-with(name(), 'data-')]";

TEST(Workspace, HasATabForEachWorkspaceIdAndABlocForEachElement) {
    // Only the first tab is visible at the start; the second carries a style that hides it.
    // Elements are numbered from 0 in ids and variables but from 1 in titles, so the block
    // "_process_streams_stream_1" has the title "Stream 2".
    Page("work.html")
        .Expect({
            {"/div/div/@id", "settings_process_tabs; settings_process_streams_tabs"},
            {"/div/div/@class | /div/div/@style",
             "settings-tab active; settings-tab wsserverlink-showvar; display: none;"},
            {"/div/div[2]/div/@id",
             "_process_streams_effect; _process_streams_stream_0; _process_streams_stream_1; "
             "_process_streams_stream_2"},
            {ById("_process_streams_stream_1") + "/@class", "tabs"},
            {ById("_process_streams_stream_1") + "/ul/button", "Stream 2"},
            {ById("_process_streams_stream_1") + "/ul/" + kData,
             "showcase.preset.stream.1.on; showcase.vu.stream.1.failed; showcase.vu.stream.1.state"},
            {ById("_process_effect") + "/ul/span/@class", "wsserverlink-showvar; wsserverlink-hidevar"},
            {ById("_process_effect") + "/div/@data-variable-enable", "showcase.vu.effect.ready"},
        });
    // The button passes the id of its tab without the ending: "settings_process_streams" stands
    // for "settings_process_streams_tabs" in work.html. The two pages must change together.
    Page("headertab.html")
        .Expect({
            {"//button", "Process; Streams"},
            {"//button[2]/@onclick", R"(showSettingsTab(event, "settings_process_streams"))"},
        });
}

TEST(Workspace, DrawsRowsGroupsAndColumns) {
    const std::string config = ById("_process_effect_Sound");
    // Ids grow from the outside in: the block, the group "Sound", and then the control with its
    // kind, as in "drive_slider".
    const auto control = [](const std::string& name) { return ById("_process_effect_Sound_" + name); };
    // An element comes before its own attributes in document order, so the codec list reads
    // "Linear PCM; PCM": first the text of the option, then its value. The source list has no
    // options in the page, but names a variable that holds them. Where a control depends on two
    // variables, a bar parts them. The controls of the second column end in "_1" and have the
    // title "Band 2".
    Page("work.html")
        .Expect({
            {config + "/div/@class", "workvu-layout2; settings-row-container"},
            {control("drive_slider") + "/../@class", "wsserverlink-enablevar"},
            {control("drive_slider") + "/@data-bypassvar", "showcase.preset.effect.drive_on|showcase.preset.effect.on"},
            {control("drive_slider") + "/@data-noall", "true"},
            {control("drive_on_onoff") + "/@*[starts-with(name(), 'data-text')]", "Off; On"},
            {control("codec_combo") + "/option/@value | " + control("codec_combo") + "/option",
             "Linear PCM; PCM; AAC; AAC"},
            {control("source_combo") + "/@data-listitemvarid", "showcase.vu.effect.source_ids"},
            {"count(" + control("source_combo") + "/option)", "0"},
            {control("balance_metertext") + "/@data-variable-error", "showcase.vu.effect.failed"},

            {config + "//*[@data-forcedims]/@id",
             "_process_effect_Sound_drive_slider; _process_effect_Sound_split_freq0"},
            {"count(" + control("port_slider1") + "[not(@data-title)])", "1"},
            {config + "//div[@class='settings-container-col']/div/@id",
             "_process_effect_Sound_eq_freq_slider_1; _process_effect_Sound_eq_gain_slider_1"},
            {config + "//div[@class='settings-container-col']//@data-title", "Band 2"},
            {control("eq_gain_slider_1") + "/@data-vargroup", "_process_effect_Sound_colBand2"},
        });
}

TEST(Workspace, DrawsMetersAndGraphs) {
    const auto control = [](const std::string& name) { return ById("_process_effect_Sound_" + name); };
    // The quotes around the id belong to the search: they keep it from matching calls with longer
    // ids, such as those that begin with "_process_effect_Sound".
    const std::string button = "//button[contains(@onclick, '\"_process_effect\"')]";
    // Where one attribute serves two meters, a bar parts the values, and an empty part keeps its
    // place: "|att" gives no type to the first meter and "att" to the second. The queries with
    // count() pin down how many elements there are, which a list of texts would not show for
    // elements without text.
    Page("work.html")
        .Expect({
            {control("_parameq") + "/@*[contains(name(), 'gain')]", "showcase.preset.effect.eq_gain; -9; 12"},
            {control("in_vumeter") + kData,
             "horizontal; |showcase.preset.effect.on; showcase.vu.effect.in.pk; showcase.vu.effect.in.hold; "
             "showcase.vu.effect.in.vu; showcase.vu.effect.gated; -99.9; -60; 0; 1; 3; 6; L|R; -9"},
            {control("_vumeterdbl") + "/../@class", "settings-container-ctrl-prevu"},
            {control("_vumeterdbl") +
                 "/@*[name() = 'data-variable-gate' or contains(name(), '-min') or name() = 'data-type']",
             "|showcase.vu.effect.gated; -99.9; -60|-12; |att"},

            {button + "/*/@class", "diagram-bt-label; diagram-container-col"},
            {button + "//@data-title", "State; Bal"},
            {"count(" + button + "/span/diagram-bt-container)", "4"},
            {"count(" + button + "//*[contains(@class, 'tx-vumeter-over')])", "1"},
            {button + "//*[contains(@class, 'tx-vumeter-over')]/@data-dims", "Level|Cut"},
        });
}

TEST(Workspace, DrawsTextEntriesAndDialogs) {
    const std::string config = ById("_process_effect_Text_Entries");
    // The id of the button "setup" inside its group, with an ending for the dialog. The button
    // must name exactly this id in data-setupdlg-id, which is checked below.
    const std::string dialog = ById("_process_effect_Text_Entries_More_Options_setup_setupdlg");
    // The first query mixes the types of inputs with the rows of text areas: the "4" among "text;
    // 4; password; text" is a text area of four rows, in second place.
    Page("work.html")
        .Expect({
            {config + "/div[1]//input/@type | " + config + "/div[1]//textarea/@rows", "text; 4; password; text"},
            {config + "//*[contains(@class, 'ipaddressentry')]/@data-variable", "showcase.preset.effect.address"},
            {config + "//input[@maxlength='64']/../../@data-variable-hide", "showcase.vu.effect.failed"},
            {config + "//*[@data-language]/@class",
             "wsserverlink-codeedit need-ctrl-align accesswritepreset; "
             "settings-button need-ctrl-align accesswritepreset opendialog"},
            {config + "//@data-codeerror", "showcase.vu.effect.script_error"},

            {config + "/div[2]//button/@data-setupdlg-id", "_process_effect_Text_Entries_More_Options_setup_setupdlg"},
            {dialog + "//@data-localvar", ""},
            {dialog + "//@name | " + dialog + "//@data-variable-error", "notes; showcase.vu.effect.failed"},
            {dialog + "//@data-mode", "binary; binary"},
        });
}

TEST(Workspace, DrawsATableRowForEachElement) {
    // The third stream, as rows count from 0: its title is "Stream 3", and its variables contain
    // "stream.2".
    const std::string row = ById("_process_streams_effect_All__table_row_2");
    // The default values are the inside of a JSON object without its braces, so a quote within a
    // name has to be escaped. An empty header cell still leaves its separator, hence the
    // semicolons at both ends of the header text. The query that must give 0 counts two kinds of
    // elements together, so neither may occur in the row: the column headings take the place of
    // labels.
    Page("work.html")
        .Expect({
            {"//table/@data-preset-defaultvalue",
             R"("on":false,"name":"The \"Main\" Feed","port":8000,"codec":"PCM","gain":-3,"key":"")"},
            {"//thead//th", "; On; Name; Port; Codec; Gain; State; Level; "},
            {"//thead//th[not(@class)]", "Name; State"},
            {"//tbody/tr/th", "Stream 1; Stream 2; Stream 3"},
            {row + kData, "showcase.vu.stream.2.failed; showcase.preset.stream.2; Stream 3"},
            {row + "//@data-maxval", "88888"},
            {row + "//*[@data-autosize]/@id",
             "_process_streams_effect_All_2_on_onoff; _process_streams_effect_All_2_codec_combo"},
            {"count(" + row + "//*[contains(@class, 'need-ctrl-align')] | " + row + "//label)", "0"},
            {"count(" + row + "//*[@data-single-scale][not(@data-bypassvar)])", "1"},
            {row + "/td[last()]//h3 | " + row + "/td[last()]//@data-variable",
             "Access 3; showcase.preset.stream.2.key"},
        });
}

TEST(SetupDialog, DrawsEveryKindAndKeepsValuesLocalUntilApplied) {
    const std::string page = "/div[@id='_link_settings']";
    const std::string first = page + "//div[@class='setupaccordion']/div[1]";
    const std::string second = page + "//div[@class='setupaccordion']/div[2]";
    // Used twice below, as the id of the file input and as the argument of the script call that
    // opens it. The two must be the same, or the click would not find the input.
    const std::string upload = "_link_settings_item1_certificate_uploadtext_input";
    // Of the ten controls in the first part, nine have data-localvar, and the query for those
    // without it finds only the code editor for Lua. In the second part, the query for a file name
    // and an error variable gives the file name alone, so no control there is tied to an error
    // variable.
    Page("setup.html")
        .Expect({
            {page + "//h3/@id", "_link_settings_item0; _link_settings_item1"},
            {"count(" + first + "//setup-grid-ctrl/*)", "10"},
            {first + "//setup-grid-ctrl/*[not(@data-localvar)]/@data-language", "lua"},
            {"count(" + first + "//@data-localvar)", "9"},
            {first + "//option | " + page + "//button[@class='setupdlg-validate-bt']", "PCM; AAC; Apply"},
            {first + "//@data-var-advertise", "showcase.vu.settings.link.peers"},

            {"count(" + second + "//setup-grid-ctrl/*)", "5"},
            {second + "//form/input/@id | " + second + "//form/div/@onclick",
             upload + "; getUploadFile(\"" + upload + "\")"},
            {second + "//@data-filename | " + second + "//@data-variable-error", "link.pem"},
            {second + "/div/@class", "wsserverlink-varconsole"},
        });
    // The link leads to "#_link_settings", the id of the dialog in setup.html.
    Page("setup_header.html")
        .Expect({{"//a[@href='#_link_settings']/div" + kData, "showcase.settings.link.name; Link %VALUE%"}});
    // Belongs to the result as a whole and not to the text of a page, so it is read directly.
    EXPECT_TRUE(GeneratePages(ProductWithShowcase(), "").hasAdvertise);
}

TEST(Meters, FillTheMeterAreaSettingsFirstAndThePanel) {
    // Finds the area of the plug-in by its label, so it does not depend on how many areas come
    // before it.
    const std::string meters = "/div[label='Showcase']/div";
    // The area of the settings object "Link" has to be the very first on the page.
    Page("vumeters.html")
        .Expect({
            {"/div[1]/label | /div[1]//@data-format", "Link; To %VALUE%"},
            {"count(" + meters + "/div)", "6"},
            {meters + "//@data-variable-select", "showcase.preset.effect.codec"},
            {meters + "/div[@data-type='att']/@data-text-min", ""},
            {meters + "/div[@data-type='att']/@data-bypassvar", "showcase.preset.effect.on"},
            {ById("vumeters_effectsplit_split_freq") + "/@class", "wsserverlink-freq freq-displayonly"},
            {meters + "//*[@class='wsserverlink-history']" + kData,
             "showcase.history.var1; showcase.settings.link.unit; Second@sec|Minute@"},
            {meters + "//*[@class='wsserverlink-led']" + kData,
             "showcase.vu.effect.gated; showcase.vu.effect.faults; Gate %NUM%"},
        });
    // One query gathers labels and two kinds of attributes, so the expected text also fixes how
    // they follow each other.
    Page("vumeterspanel.html")
        .Expect({
            {"//a/@href", "#vupanel_showcase_effect_config"},
            {"//label | //@data-type | //@data-start", "in; reduction; att; balance; Zero"},
        });
}

TEST(Bars, BindControlsThatBelongToNoObject) {
    // With no object to name it, the control takes its id from its variable, with underscores for
    // the dots: "showcase.vu.settings.link.delay" becomes "showcase_vu_settings_link_delay".
    // Spaces and line breaks are evened out before the text is compared, so the layout of the
    // markup does not matter.
    Page("statusbar.html")
        .Expect({
            {"/div/@class | //sysinfo/div/@id",
             "wsserverlink-showvar wsserverlink-hidevar; statusbar_0_/showcase_vu_settings_link_delay_metertext"},
            {"normalize-space(//sysinfo)", "Delay:..."},
            {"//sysinfo" + kData, "showcase.vu.settings.link.lost"},
        });
    Page("vutable.html")
        .Expect({
            {"//tr" + kData, "showcase.vu.settings.link.up; showcase.vu.settings.link.lost"},
            {"//td[1] | //td[2]//@data-variable", "Link; showcase.vu.settings.link.delay"},
        });
    // The additional slash makes "//@*" of the path, which searches the whole page instead of one
    // element.
    Page("channelbar.html").Expect({{"/" + kData, "showcase.settings.link.on; showcase.vu.settings.link.up; boolean"}});
    // The data of the second button tells the script what to do, "save", and which preset to do it
    // with.
    Page("presetbar.html")
        .Expect({
            {"/div[2]/div/@class", "main-bt presetbar-button-onoff accesswritepreset"},
            {"/div[2]/button", "Load; Save"},
            {"/div[2]/button[2]" + kData, "save; showcase.preset.effect; Effect; effect"},
        });
}

}  // namespace
}  // namespace vantik::webhtml
