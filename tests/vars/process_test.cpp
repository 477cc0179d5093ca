/*
 * Covers reading a description, initialising it and writing it back, along with the values worked
 * out from it. A CProcess is parsed in its constructor, and ToXml writes it in a fixed form.
 * Described additionally calls Initialize, which replaces defines, applies a module name and
 * checks names, so tests of raw reading use the constructor and the others use Described. Faults
 * are thrown and compared as text through Outcome.
 */
#include "vars/vars/process.h"

#include "helpers.h"
#include "support/showcase.h"
#include "vars/vars/scales.h"

namespace vantik::vars {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Builds a variable that belongs to no process, so that attributes can be tried without a whole
// description. The map's less<> allows lookups by other string types without building a
// std::string.
Element Var(std::map<std::string, std::string, std::less<>> attributes) {
    return {"var", std::move(attributes), {}, {}};
}

TEST(Description, IsWrittenInTheOrderOfItsVocabularyWithoutWhatItDoesNotKnow) {
    // The root may have any name and is written as Process. Unknown elements and attributes such
    // as stray and colour are dropped.
    const CProcess process(R"(<Anything colour="red">
        <options><intro>Pick <b>one</b> &amp; go</intro></options>
        <objects><object id="o"><stray/><preset><var title="T" nosave=" 1 " dev="0" id="v" colour="red"/></preset>
          <workspace><config><left><group/><table/><slider/></left></config></workspace></object></objects>
        <defines><define_in_code id="C"/><define id="D"/></defines>
    </Anything>)");
    const std::string xml = process.ToXml();

    // Elements and attributes that are always written appear even when empty, and defines precede
    // define_in_code whatever their order in the text.
    EXPECT_THAT(xml, StartsWith("<Process title=\"\" default_name=\"\">\n  <process></process>\n  <defines>\n"
                                "    <define id=\"D\" value=\"\"></define>\n    <define_in_code "));
    // Flags are normalised: " 1 " with its spaces becomes true, and dev 0 is not written at all.
    // The attributes follow the vocabulary, not the source.
    EXPECT_THAT(xml, HasSubstr(R"(<var id="v" nosave="true" title="T">)"));
    EXPECT_THAT(xml, HasSubstr("<intro>Pick <b>one</b> &amp; go</intro>"));
    CMarkup(xml).Expect({{"count(//stray)", "0"},
                         {"concat(name(//left/*[1]), name(//left/*[2]), name(//left/*[3]))", "slidertablegroup"}});
}

TEST(Description, LosesNothingBetweenReadingAndWriting) {
    for (const std::string_view text : {ProductDescription(), ShowcaseDescription()}) {
        const std::string written = CProcess(text).ToXml();
        // The braces matter: with parentheses this line would declare a function taking a
        // std::string named text.
        const CMarkup before{std::string(text)};
        const CMarkup after(written);
        // Attributes with a value are counted, because writing adds empty ones such as title. A
        // second pass through reading and writing must then change nothing.
        EXPECT_EQ(after("count(//@*[. != ''])"), before("count(//@*[. != ''])"));
        EXPECT_EQ(CProcess(written).ToXml(), written);
    }
}

TEST(Description, RefusesMalformedTextWithItsPosition) {
    std::string deep = "<P><statusbar>";
    // The nesting must be refused with a message at some depth; following 100000 levels by
    // recursion could exhaust the stack.
    for (int i = 0; i < 100000; ++i) deep += "<col>";
    for (int i = 0; i < 100000; ++i) deep += "</col>";

    const std::pair<std::string, std::string> cases[] = {
        {"", "line 1, column 1"},
        {"<P>\n <scales></P>", "line 2, column 12"},
        {"<P><structs><struct>\n<var dev='x'/></struct></structs></P>", "line 2, column 2: invalid value \"x\""},
        {"<P><structs><struct><var nosave='yes'/></struct></structs></P>", "of attribute nosave"},
        {"<P>\n<scales><scale id='a' id='b'/></scales></P>", "line 2, column 10: repeated attribute id"},
        {"<P title='Bass & Treble;'/>", "unescaped character in attribute title"},
        {"<P title='a < b'/>", "unescaped character in attribute title"},
        {"<P><options>&nbsp;</options></P>", "line 1, column 13: invalid character entity"},
        {"<P/>\n<P/>", "line 2, column 2: content after the root element"},
        {deep + "</statusbar></P>", "nested too deeply"},
    };
    for (const auto& [text, fault] : cases) {
        EXPECT_THAT(Outcome([&] { return CProcess(text).ToXml(); }), HasSubstr(fault));
    }
}

TEST(Description, ReadsDeclarationsCommentsAndReferences) {
    // Ampersands in comments are ignored, whereas in attributes they must begin a reference: &#65;
    // is A and &#x4a; is J. A comment may follow the root, but a second element may not.
    const CProcess process(R"(<?xml version="1.0"?><!DOCTYPE P><!-- a & b -->
        <P title="&#65;&#x4a;&lt;&amp;"><options><![CDATA[a & b]]></options></P> <!-- end -->)");
    EXPECT_EQ(process.Root()["title"], "AJ<&");
    EXPECT_THAT(process.ToXml(), HasSubstr("<![CDATA[a & b]]>"));
}

TEST(Description, ReplacesWholeWordsThroughChainsOfDefinesButNotThroughCircles) {
    // A and B refer to each other, yet the description initialises; the circle is a fault once one
    // of them is used.
    const CProcess process = Described(R"(<defines>
        <define id="N" value="6"/><define id="TWICE" value="N*2"/>
        <define id="A" value="B B"/><define id="B" value="1+A"/></defines>)");

    // TWICE becomes N*2 and then 6*2. N2 and _N are different words and stay, while the hyphen and
    // brackets end a word.
    EXPECT_EQ(process.ReplaceDefines("TWICE-N N2 _N (N)"), "6*2-6 N2 _N (6)");
    EXPECT_EQ(Outcome([&] { return process.ReplaceDefines("A"); }), "!Define 'A' refers to itself");

    // Each define refers to the next one, so this chain has no circle and is refused for its depth
    // alone, on reaching the 65th define, D64.
    std::string chain;
    for (int i = 0; i < 100000; ++i) {
        chain += "<define id='D" + std::to_string(i) + "' value='D" + std::to_string(i + 1) + "'/>";
    }
    EXPECT_EQ(Outcome([&] { return Described("<defines>" + chain + "</defines>").ReplaceDefines("D0"); }),
              "!Define 'D64' is nested too deeply");
}

TEST(Description, WorksOutArraySizes) {
    const CProcess process =
        Described(R"(<defines><define id="N" value="6"/><define_in_code id="CODE" value="9"/></defines>)");
    // An empty channel means 0 and dynamic means -1. Numbers follow the C prefixes, so 010 is 8.
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Operators of equal rank go from
    // left to right, so 1 + 6 / 3 * 2 is 5. Messages show the expression after the defines are
    // replaced.
    const std::pair<std::string, std::string> cases[] = {
        {"", "0"},
        {"dynamic", "-1"},
        {"0x10", "16"},
        {"010", "8"},
        {"0b11", "3"},
        {"N*2", "12"},
        {"2.5", "3"},
        {"-2.5", "-3"},
        {"N - 2 - 1", "3"},
        {"1 + N / (4 - 1) * 2", "5"},
        {"N*", "!can not evaluate 6*"},
        {"(N", "!can not evaluate (6"},
        {"N/0", "!can not evaluate 6/0"},
        {"1e30", "!can not evaluate 1e30"},
    };
    for (const auto& [channel, size] : cases) {
        const Element element = Var({{"channel", channel}});
        // The entry points to the element, which has to outlive it. Both overloads must agree on
        // results and faults.
        const ListEntry entry{&element, Kind::PresetList};
        EXPECT_EQ(Outcome([&] { return std::to_string(process.GetArraySize(element)); }), size) << channel;
        EXPECT_EQ(Outcome([&] { return std::to_string(process.GetArraySize(entry)); }), size) << channel;
    }

    EXPECT_EQ(process.GetArraySize(Var({{"channelobj", "N"}})), 6);
    // For a list entry, a name from define_in_code is refused even though CODE has the value 9
    // here.
    const Element inCode = Var({{"channel", "CODE"}});
    EXPECT_EQ(Outcome([&] {
                  return std::to_string(process.GetArraySize({&inCode, Kind::PresetList}));
              }),
              "!define is in code");
}

// A variable's own scale-min takes precedence over the min of its scale. Without a scale the
// result is empty, but an unknown scale is a fault.
TEST(Description, TakesRangesAndWidthsFromTheScaleUnlessTheVariableHasItsOwn) {
    const CProcess process = Described(R"(<scales>
        <scale id="dB" mode="float" min="-6" max="6" precision="1"/><scale id="free" mode="float"/>
        <scale id="int" mode="int"/><scale id="on" mode="bool" checked="On" unchecked="Bypass"/>
        <scale id="list" mode="enum"><value id="abc"/><value id="d" title="Longest"/></scale>
        <scale id="none" mode="enum"/><scale id="text" mode="string"/></scales>)");

    EXPECT_EQ(GetScaleAttribute(process, Var({{"scale", "dB"}}), "min"), "-6");
    EXPECT_EQ(GetScaleAttribute(process, Var({{"scale", "dB"}, {"scale-min", "0"}}), "min"), "0");
    EXPECT_EQ(GetScaleAttribute(process, Var({}), "min"), "");
    EXPECT_EQ(Outcome([&] { return GetScaleAttribute(process, Var({{"scale", "x"}}), "min"); }), "!Scale x not found");

    // Widths are those of the longest text: "-6.0" has 4 characters at precision 1, "Bypass" has
    // 6, and "Longest" has 7 because a title replaces the value's id. The result is -1 where no
    // width can be given, as for strings and enums without values.
    const std::pair<std::string, int> widths[] = {{"dB", 4},   {"free", 14}, {"int", 6},   {"on", 6},
                                                  {"list", 7}, {"none", -1}, {"text", -1}, {"", -1}};
    for (const auto& [scale, width] : widths) {
        EXPECT_EQ(GetMaxString(process, Var({{"scale", scale}})), width) << scale;
    }
}

// Names of scales, structs and objects get the prefix m_, and absolute paths get m. behind the
// slash, separately for each part between bars or colons. Relative names stay, as do the ids of
// list entries, which carry the module in an attribute instead. The object path loses its slash.
// The expected values also record what is not moved: varmin, varinfo, vuvar and the showvar of the
// combo nested in a column.
TEST(Description, MovesNamesAndAbsolutePathsIntoAModule) {
    const std::string content = R"(
        <defines><define id="N" value="4"/></defines>
        <scales><scale id="dB" max="N"/></scales>
        <structs><struct id="s"><var id="pk" scale="dB" dims="N"/></struct></structs>
        <objects><object id="agc">
          <preset><var id="a" scale="dB" channel="N"/></preset><vu><var id="b" struct="s"/></vu>
          <workspace showvar="/preset.x.a|a|/vu.x.b:/vu.x.c"><config varinfo="/vu.x.b"><row vuvar="/vu.x.b">
            <slider var="a" object_path="/preset.x" showvar="/preset.x.a" hidevar="a" varmin="/vu.x.b"/>
            <col><combo showvar="/preset.x.a"/></col>
          </row></config></workspace>
        </object></objects>
        <preset><object id="x" object="agc" channel="N"/><insertpoint id="P"/></preset><presetbar/>)";

    CMarkup(Described(content, "m").ToXml())
        .Expect({
            {"//scale/@id | //struct/@id | //objects/object/@id", "m_dB; m_s; m_agc"},
            {"//var/@scale | //var/@struct", "m_dB; m_dB; m_s"},
            {"//@max | //@dims | //@channel", "4; 4; 4; 4"},
            {"/Process/preset/*/@*", "x; m_agc; 4; m; P; "},
            {"//workspace/@showvar", "/m.preset.x.a|a|/m.vu.x.b:/m.vu.x.c"},
            {"//slider/@*", "a; m.preset.x; /m.preset.x.a; a; /vu.x.b"},
            {"//@varinfo | //@vuvar | //combo/@showvar", "/vu.x.b; /vu.x.b; /preset.x.a"},
            {"//presetbar/@id", "process"},
        });
}

TEST(Description, RefusesAmbiguousNamesAndASecondMerge) {
    const auto initialize = [](const std::string& content) {
        return Outcome([&] { return Described(content, "m").ToXml(); });
    };
    // Preset and vu variables of one object share their names in relative paths, so an id may not
    // occur in both. The message already shows the object as m_o, with the module's prefix.
    EXPECT_EQ(
        initialize("<objects><object id='o'><preset><var id='v'/></preset><vu><var id='v'/></vu></object></objects>"),
        "!Can not use same name for variable in preset and vu (remote control compat): Id='v' in object 'm_o'");
    // An entry that already has a module cannot be given another, so a merged description may not
    // be initialised under a new module name.
    EXPECT_EQ(initialize("<settings><object id='o' _modulename='n'/></settings>"), "!Merge over merge ?");
}

}  // namespace
}  // namespace vantik::vars
