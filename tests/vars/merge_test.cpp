/*
 * Adds plug-in descriptions to a product description and strips parts marked for development, then
 * checks the outcome with XPath. CMuxVars::Create takes the product, Add merges one plug-in under
 * a module name, and Get returns the merged XML, which goes on to GeneratePages where the order on
 * a page matters. MergePosition and RemoveDev are called directly on descriptions that Described
 * has initialised, and both change the process they are given. Refusals are read from Error after
 * an Add that returned false, or from the log when Create gives nothing.
 */
#include "vars/vars/merge.h"

#include "helpers.h"
#include "support/log_capture.h"
#include "vars/vars/mux_vars.h"
#include "vars/vars/product.h"
#include "vars/vars/remove_dev.h"
#include "vars/webhtml/pages.h"

namespace vantik::vars {
namespace {

using testing::HasSubstr;

/// A plug-in with one bloc and one setup page. Its slider is found through an object path.
constexpr char kPlugin[] = R"(<Process>
    <scales><scale id="dB" mode="float"/></scales>
    <objects><object id="o">
      <preset><var id="gain" scale="dB"/></preset>
      <workspace id="process">
        <config mode="M"><row><slider var="gain" object_path="preset.fx"/></row></config>
      </workspace>
    </object><object id="s">
      <workspace id="settings"><item title="Plug-in"/></workspace>
    </object></objects>
    <preset><object id="fx" object="o"/></preset>
    <settings><object id="cfg" object="s"/></settings>
</Process>)";

// The masks are sets of bits, and the plug-in must land at the insert point of the lowest one. 4 |
// 16 puts the bloc behind _process_parameq, whereas 16 alone puts it behind _process_limiter. Mask
// 0 names no point, and the plug-in then comes after _process_r128 and _delay_settings.
TEST(Merge, PutsAPluginAtTheLowestInsertPointOfItsMask) {
    const struct {
        int mask;
        // Ids of the div directly before the plug-in's own div, on the work page and on the setup
        // page. Several masks share _monodetect_settings, so the bloc column is what tells 2, 4
        // and 8 apart.
        std::string blocBefore, pageBefore;
    } cases[] = {
        {1, "_process_setup", "_gain_settings"},
        {2, "_process_setup", "_monodetect_settings"},
        {4 | 16, "_process_parameq", "_monodetect_settings"},
        {8, "_process_limiter", "_monodetect_settings"},
        {16, "_process_limiter", "_r128_settings"},
        {0, "_process_r128", "_delay_settings"},
    };
    for (const auto& [mask, blocBefore, pageBefore] : cases) {
        SCOPED_TRACE(mask);
        // Add changes the mux, so each mask starts from a fresh product; otherwise plug-ins of
        // earlier cases would be the preceding siblings.
        auto mux = CMuxVars::Create(ProductDescription()).value();
        ASSERT_TRUE(mux.Add("p", kPlugin, mask)) << mux.Error();

        auto files = webhtml::GeneratePages(mux.Get(), "").files;
        // preceding-sibling counts backwards, so [1] is the nearest div. The slider's object path
        // preset.fx must come out as p.preset.fx.gain, with the module name in front, while the
        // div id stays without it.
        CMarkup(files["work.html"])
            .Expect({{"//div[@id='_process_fx']/preceding-sibling::div[1]/@id", blocBefore},
                     {"//div[@id='_process_fx']//@data-variable", "p.preset.fx.gain"}});
        // The path starts at the root because the setup page is a fragment whose divs stand at top
        // level.
        CMarkup(files["setup.html"]).Expect({{"/div[@id='_cfg_settings']/preceding-sibling::div[1]/@id", pageBefore}});
    }
}

// Both plug-ins declare the same ids, so the module prefix has to separate them: object o becomes
// a_o and b_o.
TEST(Merge, KeepsPluginsOfOneInsertPointInOrderAndApart) {
    auto mux = CMuxVars::Create(ProductDescription()).value();
    ASSERT_TRUE(mux.Add("a", kPlugin, 2));
    ASSERT_TRUE(mux.Add("b", kPlugin, 2));

    // Entries go in front of the insert point, which itself stays in the list. A later plug-in
    // therefore follows an earlier one, and the next sibling of b's settings entry is still
    // PLUGIN_INSERTPOS_INPUT.
    CMarkup(mux.Get()).Expect({
        {"/Process/preset/*[@pos='PLUGIN_INSERTPOS_INPUT']/@object", "a_o; b_o"},
        {"/Process/settings/*[@object='b_s']/following-sibling::*[1]/@id", "PLUGIN_INSERTPOS_INPUT"},
    });
    // The two blocs have the same div id, so this expression selects both, and their order on the
    // page shows in the joined text.
    CMarkup(webhtml::GeneratePages(mux.Get(), "").files["work.html"])
        .Expect({{"//div[@id='_process_fx']//@data-variable", "a.preset.fx.gain; b.preset.fx.gain"}});
}

TEST(Merge, PlacesEntriesAndBarControlsByTheirPosition) {
    // The entry z is written first but marked last, and the insertpoint has a pos that must have
    // no effect. The presetbar without an id counts as the one called process, into which the
    // second description merges.
    CProcess process = Described(R"(
        <defines><define id="N" value="1"/></defines>
        <preset><object id="z" pos="last"/><object id="b"/><insertpoint id="P" pos="ignored"/></preset>
        <presetbar><onoff var="1"/></presetbar><presetbar id="other"><onoff var="3"/></presetbar>
        <statusbar><led var="2" pos="last"/></statusbar><channelbar><led var="1"/></channelbar>
        <vutable><vutableitem title="1"/></vutable><options><a/></options>)");
    // Without an insert point, an added entry without a position goes behind the existing ones but
    // before those marked last: c follows P and precedes z, while a goes to the front. The
    // repeated define N is accepted because its value is the same.
    MergePosition(process, kNoInsertPos,
                  Described(R"(
        <defines><define id="N" value="1"/><define id="M" value="2"/><define_in_code id="C"/></defines>
        <preset><object id="c"/><object id="a" pos="first"/></preset>
        <presetbar id="process"><onoff var="2"/><onoff var="0" pos="first"/></presetbar>
        <statusbar><led var="1"/></statusbar><channelbar><led var="2"/></channelbar>
        <vutable><vutableitem title="2"/></vutable><options><b/></options>)",
                            "m"));

    // N appears once, and the define_in_code of the added description is not taken over. The
    // status bar, VU table and channel bar each give 1; 2, so the joined text is the same
    // whichever of them is written first.
    CMarkup(process.ToXml())
        .Expect({
            {"//defines/*/@id", "N; M"},
            {"/Process/preset/*/@id", "a; b; P; c; z"},
            {"//presetbar/@id | //presetbar/*/@var", "process; 0; 1; 2; other; 3"},
            {"//statusbar/*/@var | //vutableitem/@title | //channelbar/*/@var", "1; 2; 1; 2; 1; 2"},
            {"count(//options/a/following-sibling::b)", "1"},
        });
}

// The plug-ins are added with kNoInsertPos, so the refusals do not depend on an insert point. An
// empty module name clashes because the plug-in would then have the same path as the product
// itself.
TEST(Merge, SaysWhyItRefusesAPlugin) {
    const struct {
        std::string name, content, fault;
    } cases[] = {
        {"p", "<unclosed>", "XML syntax error on line 1"},
        {"p", "<defines><define id='NB_EQ' value='5'/></defines>", "Duplicate define 'NB_EQ' with different value"},
        {"", "", "Both objects have same path ?"},
        {"p", "<preset><object id='o' pos='middle'/></preset>", "Object o has bad position middle"},
        {"p", "<presetbar><led var='v' pos='x'/></presetbar>", "PresetBar Control v has bad position x"},
        {"p", "<channelbar><led var='v' pos='x'/></channelbar>", "ChannelBar Control v has bad position x"},
    };
    for (const auto& [name, content, fault] : cases) {
        auto mux = CMuxVars::Create(ProductDescription()).value();
        EXPECT_FALSE(mux.Add(name, "<Process>" + content + "</Process>", kNoInsertPos));
        EXPECT_THAT(mux.Error(), HasSubstr(fault));
    }

    // A refused plug-in must leave the mux usable: the next Add succeeds and clears the message of
    // the failed one.
    auto mux = CMuxVars::Create(ProductDescription()).value();
    EXPECT_FALSE(mux.Add("p", "not XML", 1));
    EXPECT_TRUE(mux.Add("p", kPlugin, 1));
    EXPECT_EQ(mux.Error(), "");
}

TEST(Merge, LogsWhyItCannotStart) {
    // The capture has to exist before Create runs, since these faults are reported through the log
    // and not thrown.
    const CLogCapture log;
    EXPECT_FALSE(CMuxVars::Create("<Process>"));
    // A define that refers to itself is found when something uses it, so the scale's min is needed
    // to make the initialisation fail.
    EXPECT_FALSE(
        CMuxVars::Create("<P><defines><define id='A' value='A'/></defines><scales><scale min='A'/></scales></P>"));
    EXPECT_TRUE(log.Has(Severity::Error, "MuxVarsCreate: XML error XML syntax error"));
    EXPECT_TRUE(log.Has(Severity::Error, "MuxVarsCreate: Initialize error Define 'A' refers to itself"));
}

// A var or config with dev 1 goes and one with dev 2 stays, but an item goes with dev 2 as well.
// Attributes and controls that name a removed variable go too: bypassvar and hidevar disappear,
// while showvar, which names kept, remains. The lookup ignores an index, so kept.1 survives. A
// slider inside a group is left in place even though its variable is gone.
TEST(RemoveDev, StripsDevelopmentPartsAndWhatReferredToThem) {
    CProcess process = Described(R"(<objects><object id="o">
        <preset><var id="kept" dev="2"/><var id="gone" dev="1"/></preset><vu><var id="meter"/></vu>
        <workspace bypassvar="gone" showvar="/preset.e.kept" hidevar="/preset.e.gone">
          <config mode="1" dev="1"/>
          <config mode="2" dev="2" bypassvar="gone"><row>
            <slider var="gone"/><slider var="kept.1"/><spacer/><parameq gain="meter"/><parameq gain="gone"/>
            <combo var="gone" object_path="preset.e"/><combo var="meter" object_path="vu.e"/>
            <group><slider var="gone"/></group>
          </row></config>
          <item title="1" dev="2"/>
          <item title="2"><item title="3"><parameq gain="meter"/><edit var="kept"/></item><item dev="1"/></item>
        </workspace></object></objects>
        <preset><object id="e" object="o"/></preset>)");
    RemoveDev(process);

    CMarkup(process.ToXml())
        .Expect({
            {"//var/@id", "kept; meter"},
            {"//workspace/@* | //config/@*", "/preset.e.kept; 2; 2"},
            {"//row/*/@var", "kept.1; ; ; meter"},
            {"//group/*/@var", "gone"},
            {"//item/@title | //item/*/@var", "2; 3; kept"},
            {"count(//item)", "2"},
        });
}

}  // namespace
}  // namespace vantik::vars
