/*
 * Resolves references to variables, starting from an object's place in a small description.
 * FindObjectPath turns a path such as preset.eq.1 into a Scope, which GetVarPath and BuildVarPath
 * use to complete relative names. FindVarFromPath works from an object instead and returns the
 * variable's element. The tests share one constant description and compare results and fault
 * messages as text through Outcome.
 */
#include "vars/vars/paths.h"

#include "helpers.h"

namespace vantik::vars {
namespace {

class PathsTest : public testing::Test {
protected:
    // The scope is the first half of the result; the second is not needed here.
    Scope In(const std::string& objectPath) const { return FindObjectPath(process_, objectPath).first; }

    // The ids in and io each occur twice, told apart by _modulename. That attribute is written by
    // hand because Described is called without a module, so both kinds of entry can stand in one
    // description. The entry lost names an object that does not exist, which is accepted until
    // something looks it up.
    const CProcess process_ = Described(R"(
        <objects>
          <object id="stage"><preset><var id="gain"/><var id="on"/></preset><vu><var id="level"/></vu></object>
        </objects>
        <preset>
          <object id="in" object="stage"/><object id="eq" object="stage" channel="3"/>
          <object id="in" object="stage" _modulename="m"/><object id="lost" object="gone"/>
        </preset>
        <settings><object id="io" object="stage"/><object id="io" object="stage" _modulename="m"/></settings>)");
};

// A plain name is searched in the scope's object, and the root follows from where it is found:
// level gives vu.eq.1.level. A leading slash makes a path absolute, and an object path replaces
// the scope. The prefix vu. limits the search, so vu.gain fails although gain exists in the
// preset. Messages give index -1 when the name has no index.
TEST_F(PathsTest, LooksVariablesUp) {
    const struct {
        std::string path, objectPath, expected;
    } cases[] = {
        {"gain", "", "preset.eq.1.gain"},
        {"gain.2", "", "preset.eq.1.gain.2"},
        {"level", "", "vu.eq.1.level"},
        {"vu.level", "", "vu.eq.1.level"},
        {"/preset.in.gain", "", "preset.in.gain"},
        {"/vu.eq.2.level.0", "", "vu.eq.2.level.0"},
        {"/m.preset.in.on", "", "m.preset.in.on"},
        {"gain", "settings.io", "settings.io.gain"},
        {"level", "/vu.settings.io", "vu.settings.io.level"},
        {"gain", "m.preset.in", "m.preset.in.gain"},
        {"level", "m.vu.in", "m.vu.in.level"},
        {"level", "m.vu.settings.io", "m.vu.settings.io.level"},

        {"vu.gain", "", "!findVarRef vu.gain in stage not found (index -1) (id gain)"},
        {"level.1", "preset.in", "!findVar level.1 not found in object stage (index 1) (id level)"},
        {"", "preset.in", "!findVar  not found in object stage (index -1) (id )"},
        {"/a", "preset.in", "!findVar with relative path is not possible (object stage var /a)"},
        {"/on", "", "!findVarRef for %v: object_path needs 2 or 3 depth location (preset.agc or vu.settings.agc)"},
        {"on", "preset.eq.x", "!findVarRef_Str: Don't know how to handle path preset.eq.x"},
        {"on", "preset.eq.1.x", "!findVarRef on with path preset.eq.1.x: Don't know how to handle extra path: x"},
        {"on", "m.preset.eq", "!findVarRef on with path m.preset.eq not found"},
        {"on", "preset.lost", "!findVarRef on with path preset.lost did not find target object gone"},
    };
    for (const auto& [path, objectPath, expected] : cases) {
        EXPECT_EQ(Outcome([&] { return GetVarPath(In("preset.eq.1"), path, objectPath).path; }), expected);
    }
    // A scope built from the process alone has no object in which to look up a relative name.
    EXPECT_EQ(Outcome([&] { return GetVarPath({process_}, "gain").path; }), "!findVarRef gain: o is nil");
}

// Parts between bars are resolved one by one, and text after @ is a label. ".*." repeats a part
// for each element, so eq with channel 3 gives three paths with %NUM% from 1 and %IDX% from 0; the
// relative name between them is left out. An entry without a channel, such as in, cannot be
// repeated. An absolute path just loses its slash and is not looked up, as any.thing shows.
TEST_F(PathsTest, BuildsTextsOfSeveralPaths) {
    const std::pair<std::string, std::string> cases[] = {
        {"/any.thing==1", "any.thing==1"},
        {"on|/a.b|gain[1]:level@Label", "m.settings.io.on|a.b|m.settings.io.gain[1]:m.vu.settings.io.level@Label"},
        {"/preset.eq.*.gain:on:/vu.eq.*.level@Band %NUM%@%IDX%",
         "preset.eq.0.gain:vu.eq.0.level@Band 1@0|preset.eq.1.gain:vu.eq.1.level@Band 2@1|"
         "preset.eq.2.gain:vu.eq.2.level@Band 3@2"},
        {"preset.level", "!BuildVarPath did not find the path level from object stage"},
        {".*.gain", "!buildVarPath for .*.gain: no prefix before .* ?"},
        {"/preset.in.*.gain", "!buildVarPath for /preset.in.*.gain: failed to find len for prefix=/preset.in"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(Outcome([&] { return BuildVarPath(In("m.settings.io"), path); }), expected);
    }
}

// A well-formed path to an existing object without that variable gives a null pointer.
// "/settings.io.level" is such a case, since level belongs to the vu part and needs /vu in front.
// Too few parts, an unknown root or an entry whose object is missing throw instead.
TEST_F(PathsTest, TellsAMissingVariableFromAMalformedPath) {
    const std::string fault = "!FindVarFromPath did not find the path ";
    const std::pair<std::string, std::string> cases[] = {
        {"level", "level"},
        {"/vu.settings.io.level", "level"},
        {"/settings.io.level", "none"},
        {"/preset.in", fault + "/preset.in from object stage : bad path"},
        {"/other.in.on", fault + "/other.in.on from object stage : bad root path"},
        {"/vu.lost.x", fault + "[vu lost x] from object stage: Object 'gone' not found "},
    };
    for (const auto& [path, expected] : cases) {
        const auto find = [&] {
            const Element* var = FindVarFromPath(process_, path, process_.GetObject("stage"));
            return var ? (*var)["id"] : "none";
        };
        EXPECT_EQ(Outcome(find), expected);
    }
}

}  // namespace
}  // namespace vantik::vars
