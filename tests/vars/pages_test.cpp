/*
 * Generates web pages and a variable script from descriptions and checks their content, their
 * faults and their completion for a user. A test fills the parts of a Sketch, whose Xml goes
 * through GeneratePages to a set of files looked up by name. HTML files are asked with CMarkup,
 * while Constant cuts JSON values out of variabledescr.js. PersonalizePage is a second step on a
 * generated page, which depends on a flag and on the form field passed in.
 */
#include "vars/webhtml/pages.h"

#include "helpers.h"
#include "support/json_helpers.h"
#include "support/showcase.h"

namespace vantik::webhtml {
namespace {

using testing::HasSubstr;
using testing::Not;

/// A description of one object "o" with the parameter "v", into which a test puts what it needs.
struct Sketch {
    // XML put into object o behind its preset, such as a vu or a workspace. The fault table fills
    // this field and the next by position, and designated initialisers must follow the order of
    // declaration, so the fields cannot be reordered freely.
    std::string object = {};
    // Entries of the preset list. InTable refers to preset.e, so it needs this default or another
    // entry with the id e.
    std::string list = "<object id='e' object='o'/>";
    // Scales besides dB and none; the latter is an enum without values, for tests of empty
    // choices.
    std::string scales = {};
    std::string vars = {};
    // XML placed last inside the root element. It is inserted as it stands, so a lone "<" is
    // enough to make the whole description malformed.
    std::string root = {};

    std::string Xml() const {
        return "<Process><scales><scale id='dB' mode='float'/><scale id='none' mode='enum'/>" + scales +
               "</scales><objects><object id='o'><preset><var id='v' scale='dB'/>" + vars + "</preset>" + object +
               "</object></objects><preset>" + list + "</preset>" + root + "</Process>";
    }

    // Generates all files anew on each call, and at() throws if there is none of that name.
    std::string File(const std::string& name) const { return GeneratePages(Xml(), "").files.at(name); }
};

// The second argument is the name of the element around the controls and is used for both its
// opening and closing tag.
std::string InRow(const std::string& controls, const std::string& row = "row") {
    return "<workspace id='process'><config><" + row + ">" + controls + "</" + row + "></config></workspace>";
}

std::string InTable(const std::string& channel, const std::string& columns) {
    return InRow("<table preset='preset.e' channel='" + channel + "'>" + columns + "</table>", "rowtable");
}

/// The value of one of the script's constants.
Json Constant(const std::string& script, const std::string& name) {
    // The 9 is the length of "const " plus " = ", so for WEB_PROCESS_TITLE, with 17 characters,
    // the value starts 26 after the match. The constant must exist in the script. The end is a
    // semicolon followed by a line break, so a semicolon inside a JSON string does not cut the
    // value short.
    const auto start = script.find("const " + name + " = ") + name.size() + 9;
    return Parsed(script.substr(start, script.find(";\n", start) - start));
}

// %NUM% counts from 1 and %IDX% from 0, so the two elements of eq give 1/0/10 and 2/1/11. An entry
// that is no array gives 0 and -1, as the title of z shows. %IDX+x% has no number after the plus
// and stays as written. An array of 0 elements and an entry with an unknown position draw nothing,
// and the settings entry marked first comes before the preset entries.
TEST(Pages, OrderBlocsByPositionAndNumberTheElementsOfArrays) {
    const Sketch sketch{
        .object = InRow("<slider var='v'/>") + "<workspace id='process'><diagram/></workspace>",
        .list = R"(<object id="z" object="o" pos="last" title="%NUM% %IDX%"/>
                   <object id="eq" object="o" channel="2" title="%NUM%/%IDX%/%IDX+10%/%IDX+x%"/>
                   <object id="hidden" object="o" pos="elsewhere"/><object id="empty" object="o" channel="0"/>)",
        .root = "<settings><object id='a' object='o' pos='first' title='A'/></settings>",
    };
    CMarkup(sketch.File("work.html"))
        .Expect({
            {"//ul/button", "A; 1/0/10/%IDX+x%; 2/1/11/%IDX+x%; 0 -1"},
            {"//@data-variable", "settings.a.v; preset.eq.0.v; preset.eq.1.v; preset.z.v"},
            {"count(//button[@class='diagram-bt-noctrl'][not(span)])", "5"},
        });
}

TEST(Pages, DrawRowsByTheirKindAndTablesWithoutObjectOrChoices) {
    // The first table names an entry that does not exist, and it is still drawn, with an empty
    // default value. The second has a combo whose scale offers no choices, so the default of c is
    // an empty string.
    const Sketch sketch{
        .object = R"(<workspace id="process"><config>
            <right column="right"/><row column="row"><uploadtext var="v" fileext=".x"/></row><other/>
            <left><slider var="v"/></left>
            <rowtable>
              <table preset="preset.nothing"/><table preset="preset.e" channel="1"><combo var="c"/></table>
            </rowtable>
            </config></workspace>)",
        .vars = "<var id='c' scale='none'/>",
    };
    CMarkup(sketch.File("work.html"))
        .Expect({
            {"//div[@class='tabs-content']/div/@class", "workvu-layout; settings-row-container; settings-row"},
            {"//div[@class='settings-row-container']/div/@*", "settings-row-table; settings-row; row"},
            {"count(//div[@class='workvu-layout']//@data-variable | //div[@data-column]/*)", "0"},
            {"//table/@data-preset-defaultvalue", R"(; "c":"")"},
        });
}

TEST(Pages, FailWithTheFirstFault) {
    const std::string choice = "<var id='c' scale='none'/>";
    // Each description is paired with a part of the message it must cause. The same mistake may be
    // reported differently by place: the missing scale x is a Vumeter fault when a slider shows
    // the variable, but "Scale x not found" when no control does. A channel of 0 is a fault for a
    // table, although a list entry may have it.
    const std::pair<Sketch, std::string> cases[] = {
        {{.root = "<"}, "failed to parse vars.xml from port 4242 : XML syntax error"},
        {{.object = "<vu><var id='v'/></vu>"}, "failed to initialize process from port 4242 : Can not use same name"},
        {{.list = "<insertpoint id='P'/>"}, "Insertion points in preset and settings do not match"},
        {{.list = "<object object='x'/>"}, "create_vu: object not found : Object 'x' not found "},
        {{.list = "<object object='o' channel='2*2'/>"}, "Need a number for object_ref channel instead of 2*2"},
        {{.list = "<object object='o' channel='-1'/>"}, "dynamic object not supported"},
        {{InRow(""), "<object object='o' title='%IDX+99999999999%'/>"}, "%IDX+#% needs a number after + : "},
        {{InRow("<led var='v'/>")}, "Control kind 'led' is not supported"},
        {{"<workspace id='process'><diagram><slider/></diagram></workspace>"},
         "Control kind 'slider' is not supported"},
        {{"<workspace id='vu'><vu><vugroup><vugroup/></vugroup></vu></workspace>"}, "Unknown vu kind vugroup"},
        {{.root = "<vutable><vutableitem><led/></vutableitem></vutable>"}, "Unknown vu kind led"},
        {{.root = "<statusbar><slider var='/preset.e.v' showvar='v'/></statusbar>"}, "findVarRef v: o is nil"},
        {{.root = "<statusbar><onoff var='/preset.e.v'/></statusbar>"}, "scale dB is neither bool or enum"},
        {{.object = InRow("<onoff var='c'/>"), .vars = choice}, "The switch on preset.e.c needs two values"},
        {{InRow("<uploadbinary var='v'/>")}, "uploadbinary ctrl must have a FileExt property"},
        {{InRow("<downloadtext var='v'/>")}, "downloadtext ctrl must have a FileName property"},
        {{.object = InRow("<slider var='w'/>"), .vars = "<var id='w'/>"}, "Vumeter w in o neither struct or scale"},
        {{.object = InRow("<slider var='w'/>"), .vars = "<var id='w' scale='x'/>"},
         "Vumeter w in o scale 'x' not found"},
        {{.object = InRow("<slider var='w'/>"), .vars = "<var id='w' struct='s'/>"},
         "Vumeter w in o struct s not found"},
        {{.object = InRow("<slider var='w'/>"),
          .vars = "<var id='w' struct='s'/>",
          .root = "<structs><struct id='s'><var id='rms'/></struct></structs>"},
         "Vumeter w in o unexpect var id rms in struct s"},
        {{.list = "<object object='o' channel='2000000000'/>"}, "Too many elements in object_ref channel 2000000000"},
        {{InTable("2000000000", "")}, "Too many elements in object_ref channel 2000000000"},
        {{InTable("0", "")}, "Need a channel for object_ref > 0 instead of 0"},
        {{.object = InTable("1", "<edit var='b'/>"),
          .scales = "<scale id='bin' mode='binary'/>",
          .vars = "<var id='b' scale='bin'/>"},
         "No type for this scale bin"},
        {{.vars = "<var id='w' scale='x'/>"}, "Scale x not found"},
        {{.scales = "<scale id='s'><value name='n' linkvar='vu.e.v'/></scale>"},
         "Linked var scales: from scale s item n, LinkVar vu.e.v not found"},
    };
    // The port 4242 is passed so that messages which mention it can be checked. If nothing is
    // thrown, Outcome returns the first file name, and the comparison with the fault fails.
    for (const auto& [sketch, fault] : cases) {
        EXPECT_THAT(Outcome([&] { return GeneratePages(sketch.Xml(), "4242").files.begin()->first; }),
                    HasSubstr(fault));
    }
}

// Paths start with the module name where there is one, and an array element adds its index, as in
// showcase.preset.stream.2.codec. A description is an object with the properties that apply,
// except for entries such as preset.agc.vargoup, which is a plain string.
TEST(Pages, DescribeEveryVariableUnderItsPath) {
    const std::string script = GeneratePages(ProductWithShowcase(), "").files.at("variabledescr.js");
    EXPECT_EQ(StringOf(Constant(script, "WEB_PROCESS_TITLE")), "Vantik.SK");
    EXPECT_EQ(StringOf(Constant(script, "WEB_PROCESS_DEFAULT_NAME")), "Processor Name");
    EXPECT_EQ(StringOf(Constant(script, "PROCESS_FILE_EXTENSION")), "zarvo");

    const Json variables = Constant(script, "VARIABLE_DESCR_JSON");
    const std::pair<std::string, std::string> cases[] = {
        {"preset.agc.vargoup", R"("2-Band AGC")"},
        {"preset.agc.gate", R"({"title":"Gate","dims":"LO|HI","usechannel":true,"precision":1,"unit":"dB"})"},
        {"settings.r128.vutype", R"({"title":"VU kind","enum":"bs1770_vutype"})"},
        {"vu.settings.delay.show", R"({"title":"show","unchecked":"Off","checked":"On"})"},
        {"showcase.preset.stream.2.codec", R"({"title":"Codec","enum":"showcase_codec"})"},
        {"showcase.vu.settings.link.level", R"({"title":"Level"})"},
    };
    for (const auto& [path, description] : cases) {
        EXPECT_EQ(PrintJson(At(variables, path)), description);
    }
    // The four members are preset, settings, vu and the module showcase, so nothing else may
    // appear at the top level.
    EXPECT_EQ(variables.MemberCount(), 4u);

    // Enum items are found by the enum's name and then the item's. An item with a linked variable
    // carries its path in LinkVar, and that path is a key of the scales checked below.
    const Json items = Constant(script, "TARVEX_ENUM_ITEMS");
    EXPECT_EQ(PrintJson(At(items, "history_unit.Hour")), R"({"Title":"Hour","TitleShort":"hrs"})");
    EXPECT_EQ(StringOf(At(items, "history_var.Input Long-Term LUFS.LinkVar")), "vu.in.bs_long");
    const std::string range = R"({"Min":-36,"Max":0,"Step":0.1,"StepVMinor":3,"StepVMajor":6,"Precision":1})";
    // The whole constant is compared, so a third linked variable or another order of the keys
    // would fail here.
    EXPECT_EQ(PrintJson(Constant(script, "TARVEX_LINKED_VAR_SCALES")),
              R"({"vu.in.bs_long":)" + range + R"(,"vu.r128.bs_long":)" + range + "}");
}

// With the flag false, the two setup pages come out empty, while vumeters.html is the same text as
// before.
TEST(Pages, AreCompletedForEachUser) {
    auto files = GeneratePages(ProductWithShowcase(), "").files;
    const std::string field = R"(<input name="_csrf" value="token"/>)";

    for (const char* name : {"setup.html", "setup_header.html"}) {
        EXPECT_EQ(PersonalizePage(files[name], false, field), "");
        EXPECT_THAT(PersonalizePage(files[name], true, field), HasSubstr("_gain_settings"));
    }
    EXPECT_EQ(PersonalizePage(files["vumeters.html"], false, field), files["vumeters.html"]);
    for (const char* name : {"setup.html", "work.html"}) {
        // The expected text is a single token, so each page must have exactly one such field; two
        // forms would give "token; token".
        CMarkup(PersonalizePage(files[name], true, field)).Expect({{"//form/input[@name='_csrf']/@value", "token"}});
    }
}

TEST(Pages, ShowHostileTextAsText) {
    // The text combines quotes, template markers, the marker for the form field, the end of a
    // script and a backslash, each of which means something in one of the outputs.
    const std::string text = R"("');{{Id}}{{>work}}<!--csrf-field--></script>\)";
    // The escaped form goes into attributes in single quotes, so "<" and the apostrophe are what
    // needs replacing. An ampersand added to the text would have to be escaped before these two.
    const std::string escaped = ReplaceAll(ReplaceAll(text, "<", "&lt;"), "'", "&apos;");
    const Sketch sketch{
        .object = InRow("<slider var='w'/>") + "<workspace id='process'><diagram/></workspace>",
        .list = "<object id='" + escaped + "' object='o' title='" + escaped + "'/>",
        .vars =
            "<var id='w' scale='dB' title='" + escaped + "' scale-precision='alert(1)' channelobj='2*3' map='true'/>",
    };

    // SECRET stands in for the form field. The marker inside the title must stay plain text, so
    // the field may not turn up on this page.
    const std::string page = PersonalizePage(sketch.File("work.html"), true, "SECRET");
    EXPECT_THAT(page, Not(HasSubstr("SECRET")));
    // CMarkup decodes entities, so the values are compared with the raw text. In onclick the id
    // has to be a JSON string literal, with its quotes and backslash escaped.
    CMarkup(page).Expect({
        {"//ul/button | //@data-title", text + "; " + text},
        {"//@onclick", "showSettingsBloc(event, " + PrintJson(MakeJson("_process_" + text)) + ")"},
    });

    // The channelobj 2*3 is worked out to the number 6, but a precision that is not a number
    // remains a string, unlike the 1 given for preset.agc.gate.
    const Json variables = Constant(sketch.File("variabledescr.js"), "VARIABLE_DESCR_JSON");
    EXPECT_EQ(At(variables, "preset." + text + ".w"),
              JsonObject("title", text, "usechannelobj", 6, "usemap", true, "precision", "alert(1)"));
}

}  // namespace
}  // namespace vantik::webhtml
