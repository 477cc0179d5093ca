/*
 * Sends JSON requests to an instance with two plug-ins and checks the merged answers, the reported
 * number of changes and the logged warnings. The gain plug-in "g" answers for itself, while "s"
 * records the request in `calls` and returns the text that the test has put into `script`
 * beforehand. The tests follow how a request is split by plug-in name, how the partial answers are
 * joined, and what remains of a request that fails halfway.
 */
#include <atomic>
#include <cstring>

#include "plugins/test_plugin.h"

namespace vantik {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// The values of "g" at the start. A test can compare with them only while the gain is 100.
const std::string kValues = R"({"preset":{"amp":{"gain":100}},"vu":{"amp":{"peak":0}}})";

/// What the plug-in "s" answers to everything.
std::atomic<const char*> script;

/// An instance with the gain as "g" and a scripted plug-in as "s".
class PluginRelay : public PluginTest {
protected:
    Parameters ScriptedParameters() {
        // A table entry is a plain function pointer, so the lambda can capture nothing and works
        // through the globals `calls` and `script`.
        scripted->ProcessJson = [](void*, const char* request, uint32_t*) -> const char* {
            calls.Add(request);
            // Each answer is a heap copy of its own; a null script becomes a null answer.
            return script ? strdup(script) : nullptr;
        };
        // Puts "s" ahead of the limiter, which the test of the description relies on.
        scripted->insert_points = PLUGIN_INSERTPOS_INPUT;
        return WithPlugins(plugin.As("g") + scripted.As("s"));
    }

    // Comes before `instance`, because ScriptedParameters fills this table while `instance` is
    // being initialized.
    CTestPlugin scripted;
    CTestInstance instance{"", ScriptedParameters()};
    CTestClient client{instance};
};

std::string Error(std::string_view command, std::string_view message) {
    return PrintJson(JsonObject("ERROR", JsonObject("command", command, "message", message)));
}

TEST_F(PluginRelay, GetAsksThoseItNamesOrAll) {
    // Only "g" is named, so "s" must not be asked, as the empty list of calls confirms. The
    // instance's own values come first in the answer, whatever the order in the request.
    EXPECT_EQ(client.Ask(R"({"get":{"g":null,"processorname":null}})"),
              R"({"get":{"processorname":"My Processor Name","g":)" + kValues + "}}");
    EXPECT_THAT(calls.Take(), ElementsAre());

    // The answer may begin with a byte order mark. The plug-in sees {"get":{"a":[2]}} without its
    // own name, and the 1 it returns under "get" is put under "s".
    script = "\xEF\xBB\xBF{\"get\":1}";
    EXPECT_EQ(client.Ask(R"({"get":{"s":{"a":[2]}}})"), R"({"get":{"s":1}})");
    const std::string all = client.Ask(R"({"get":null})");
    EXPECT_THAT(all, StartsWith(R"({"get":{"processorname":)"));
    EXPECT_THAT(all, EndsWith(R"(,"g":)" + kValues + R"(,"s":1}})"));
    EXPECT_THAT(calls.Take(), ElementsAre(R"({"get":{"a":[2]}})", R"({"get":null})"));

    // A plug-in that answers null is left out of the merged answer, which then ends with the
    // values of "g".
    script = R"({"get":null})";
    EXPECT_THAT(client.Ask(R"({"get":null})"), EndsWith(kValues + "}}"));
    EXPECT_THAT(client.Ask(R"({"get":5})"), HasSubstr("waiting for an object"));
}

TEST_F(PluginRelay, SetReachesBothAndReportsTheChange) {
    const std::string ok = R"({"OK":{"command":"set"}})";
    uint32_t changed = 0;
    // Two values change in one request, yet the request counts as one change.
    EXPECT_EQ(client.Ask(R"({"set":{"g":{"preset":{"amp":{"gain":7}}},"processorname":"N"}})", &changed), ok);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(client.Get("g.preset.amp.gain"), "7");
    EXPECT_EQ(client.Get("processorname"), R"("N")");
    EXPECT_EQ(client.Ask(R"({"set":null})"), ok);

    EXPECT_EQ(client.Ask(SetGain("g", 6), &changed), ok);
    EXPECT_EQ(changed, 1u);
    EXPECT_FALSE(log.Has(Severity::Warn, "Undoredo"));

    // The name comes first in the request but must stay "N" when "g" refuses, so the instance may
    // not apply its own part before the plug-ins have agreed.
    EXPECT_EQ(client.Ask(R"({"set":{"processorname":"M","g":1}})", &changed), Error("set", "bad gain in g"));
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(client.Get("processorname"), R"("N")");

    // What one plug-in has taken is to be saved, although the next or the instance refuses.
    script = R"({"ERROR":"no"})";
    // "g" has already taken the gain of 8 when "s" refuses, so the failed request still reports
    // one change.
    EXPECT_EQ(client.Ask(R"({"set":{"g":{"preset":{"amp":{"gain":8}}},"s":1}})", &changed), Error("set", "no in s"));
    EXPECT_EQ(changed, 1u);
    EXPECT_THAT(client.Ask(R"({"set":{"g":{"preset":{"amp":{"gain":9}}},"preset":1}})", &changed), HasSubstr("ERROR"));
    EXPECT_EQ(changed, 1u);

    // An answer to "set" that carries a value is passed on under the plug-in's name in place of
    // the usual OK.
    script = R"({"set":3})";
    EXPECT_EQ(client.Ask(R"({"set":{"s":1}})"), R"({"set":{"s":3}})");
}

TEST_F(PluginRelay, ChangeTellsEachClientWhatIsNewToIt) {
    script = R"({"change":null})";
    // The changes are made by a second client, so that they are news to the first one.
    const CTestClient other(instance);
    const std::string change = R"({"change":null})";
    // A client's first "change" brings everything, and the next one only what has changed since.
    EXPECT_THAT(client.Ask(change), EndsWith(R"(,"g":)" + kValues + "}}"));
    EXPECT_THAT(client.Ask(change), Not(HasSubstr(R"("g")")));

    other.Do(SetGain("g", 9));
    EXPECT_EQ(PrintJson(At(Parsed(client.Ask(change)), "change.g.preset.amp.gain")), "9");
    // The gain is back at its first value, but this client was last told 9, so 100 is news again.
    other.Do(SetGain("g", 100));
    EXPECT_EQ(client.Ask(R"({"change":{"g":null}})"), R"({"change":{"g":)" + kValues + "}}");
}

TEST_F(PluginRelay, AFailedChangeLosesNothing) {
    const std::string change = R"({"change":null})";
    script = R"({"change":null})";
    // Uses up the initial values, so that the later answer can only owe its content to the changes
    // made after this.
    client.Do(change);
    CTestClient(instance).Do(R"({"set":{"g":{"preset":{"amp":{"gain":7}}},"processorname":"N"}})");

    script = R"({"ERROR":"busy"})";
    // "s" fails the whole request, so the news from "g" and the instance never reaches the client
    // and must not count as told.
    EXPECT_EQ(client.Ask(change), Error("change", "busy in s"));

    script = R"({"change":null})";
    const Json answer = Parsed(client.Ask(change));
    EXPECT_EQ(StringOf(At(answer, "change.processorname")), "N");
    EXPECT_EQ(At(answer, "change.g.preset.amp.gain").GetInt(), 7);
}

TEST_F(PluginRelay, ABadAnswerFailsTheRequestInThePluginsName) {
    // The expected text is followed by " in s". An ERROR that holds neither a text nor a message,
    // such as 4, leaves just that ending.
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "ProcessJson parse error: The document is empty."},
        {"{", "ProcessJson parse error: Missing a name for object member."},
        {"[]", "ProcessJson parse error: No error."},
        {"{}", "bad plugin answer: {}"},
        {R"({"set":1})", R"(bad plugin answer: {"set":1})"},
        {R"({"ERROR":{"message":"why"}})", "why"},
        {R"({"ERROR":4})", ""},
        {R"({"OK":{}})", "answer parse error: The document is empty."},
    };
    for (const auto& [answer, message] : cases) {
        script = answer;
        EXPECT_EQ(client.Ask(R"({"get":null})"), Error("get", Concat(message, " in s")));
    }
}

TEST_F(PluginRelay, InfoListsThePluginsWithWhatTheySayOfThemselves) {
    // Unlike other requests, _info does not fail over a bad answer: "s" stays in the list of
    // modules, its details are null and a warning is logged.
    for (const auto& [answer, warning] : {std::pair{"garbage", "Plugin s did not answer to _info"},
                                          std::pair{R"({"OK":{}})", "Plugin s can not parse _info"}}) {
        script = answer;
        EXPECT_THAT(client.Ask(R"({"_info":null})"),
                    EndsWith(R"("_modules_":["","g","s"],"_modules_infos_":{"g":{"product":"Gain"},"s":null}}})"));
        EXPECT_TRUE(log.Has(Severity::Warn, warning));
    }
}

TEST_F(PluginRelay, TheDescriptionHoldsEachPluginAtItsInsertPoint) {
    const Json answer = Parsed(client.Ask(R"({"_vars_xml":null})"));
    const std::string_view description = StringOf(At(answer, "_vars_xml"));

    // Each search starts where the previous piece was found, so the pieces must occur in this
    // order and not merely somewhere.
    size_t at = 0;
    for (const char* piece : {R"(<object id="g_amp">)", R"(object="s_amp")", R"(id="PLUGIN_INSERTPOS_INPUT")",
                              R"(object="limiter")", R"(object="g_amp")", R"(id="PLUGIN_INSERTPOS_OUTPUT")"}) {
        at = description.find(piece, at);
        ASSERT_NE(at, description.npos) << piece;
    }
}

}  // namespace
}  // namespace vantik
