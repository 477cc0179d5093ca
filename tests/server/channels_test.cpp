/*
 * Sends commands to a site by address, form and WebSocket, and checks what reaches the instance
 * and what comes back. TakeCommands hands over the commands received since the last call, and
 * Intercept replaces the instance's answer to a command, which lets a test try broken answers and
 * odd bundles. A preset download takes two steps: Export asks for it over a WebSocket and builds
 * an address from the answer, which an ordinary request then fetches.
 */
#include "server/site_fixture.h"
#include "support/json_helpers.h"
#include "support/temp_directory.h"
#include "support/web_clients.h"

namespace vantik::server {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;

/// Without authentication, so that every visitor is an administrator.
class Channels : public SiteTest {
protected:
    Channels() : SiteTest(CParameters()) {}

    /// Exports over a WebSocket and returns the address of the download.
    std::string Export(std::string_view command, std::string_view bundle = {}) {
        // The name "export" serves for exportfactory as well. Without a bundle, an earlier
        // interception stays as it is.
        if (!bundle.empty()) instance_.Intercept("export", PrintJson(JsonObject(command, Parsed(bundle))));
        const Json answer = Parsed(Stranger().Talk({PrintJson(JsonObject(command, ""))}).at(0));
        return Concat("/preset", command, "/", StringOf(At(answer, command)));
    }
};

TEST_F(Channels, TheAddressOfAJsonRequestSpellsItsCommand) {
    // Path segments nest, and the last one is the value: settings/gain/in/-20 ends in the number
    // -20, and nil in null. What is no number, like "nan", stays text. In a query a plus sign is a
    // space, "null" is text and _csrf is not part of the command.
    const std::pair<const char*, const char*> cases[] = {
        {"/json/get", R"({"get":null})"},
        {"/json/change/settings/gain/nil", R"({"change":{"settings":{"gain":null}}})"},
        {"/json/set/settings/gain/in/-20", R"({"set":{"settings":{"gain":{"in":-20}}}})"},
        {"/json/set/a/+.5", R"({"set":{"a":0.5}})"},
        {"/json/set/a/nan", R"({"set":{"a":"nan"}})"},
        {"/json/load/Late%20Night", R"({"load":"Late Night"})"},
        {"/json/save/m1/7", R"({"save":{"m1":"7"}})"},
        {"/json/undo", R"({"undo":1})"},
        {"/json/redo/3", R"({"redo":3})"},
        {"/json/undo/x", R"({"undo":{"x":1}})"},
        {"/json/rename/a/b", R"({"rename":{"preset":"a","name":"b"}})"},
        {"/json?load=a+b", R"({"load":"a b"})"},
        {"/json?get=null", R"({"get":"null"})"},
        {R"(/json/undo?_csrf=1&set={"a":%0A[1]})", R"({"set":{"a":[1]}})"},
        // Quotes and line feeds stay inside their names and values.
        {"/json/load/a%22%7D%0A%7B%22delete%22:%22b", R"({"load":"a\"}\n{\"delete\":\"b"})"},
        {"/json?get%22:null,%22x=1", R"({"get\":null,\"x":"1"})"},
    };
    for (const auto& [target, command] : cases) {
        EXPECT_EQ(Stranger().Get(target).status, 200) << target;
        // Exactly one command may arrive. A line feed that got through unescaped would split the
        // text, since the instance's clients send one command per line.
        EXPECT_THAT(instance_.TakeCommands(), ElementsAre(command));
    }
    EXPECT_EQ(Stranger().PostForm("/json", "save=a").body, R"({"OK":{"command":"save"}})");
}

TEST_F(Channels, ABadJsonRequestHasItsStatus) {
    const std::pair<std::string, int> cases[] = {
        {"/json", 400},
        {"/json/", 400},
        {"/json/frobnicate", 400},
        {"/json/_info", 400},
        {"/json?_info=1", 401},
        {"/json?get=%zz", 400},
        {"/json/set/x", 400},
        {"/json/load", 400},
        {R"(/json?get={},"_auth":{})", 400},
        {"/json/get" + std::string(20'000, '/'), 400},
    };
    for (const auto& [target, status] : cases) EXPECT_EQ(Stranger().Get(target).status, status) << target;
    // Each also holds for an empty list, so this demands only that nothing but "?" was recorded.
    EXPECT_THAT(instance_.TakeCommands(), testing::Each("?"));
    EXPECT_TRUE(log_.Has(Severity::Warn, "[web] Command load needs a preset name"));

    // The token belongs to this same browser, so the 405 is due to the method and not to a missing
    // token.
    CBrowser browser = Stranger();
    EXPECT_EQ(browser.Send({"DELETE", "/json/get"}, {{"X-CSRF-TOKEN", browser.Token()}}).status, 405);
}

TEST_F(Channels, ABadJsonAnswerHasItsStatus) {
    // Text that is not JSON gives 502, while valid JSON that is no object gives 500. An ERROR of
    // null is no error.
    const std::pair<const char*, int> cases[] = {
        {R"({"ERROR":{}})", 400},
        {R"({"FORBIDDEN":1})", 401},
        {R"({"ERROR":null})", 200},
        {"[]", 500},
        {"{", 502},
        {"", 502},
    };
    for (const auto& [answer, status] : cases) {
        instance_.Intercept("undo", answer);
        EXPECT_EQ(Stranger().Get("/json/undo").status, status) << answer;
    }
    // Comes last, because without a connection no answer could be intercepted; the status is then
    // 503.
    Site().Disconnect();
    EXPECT_EQ(Stranger().Get("/json/undo").status, 503);
}

TEST_F(Channels, AnotherSiteMayNotChangeAnything) {
    // Another port makes another origin, but the case of the host name does not matter. "null" is
    // refused like a foreign origin.
    const std::pair<Headers, int> cases[] = {
        {{{"Sec-Fetch-Site", "cross-site"}}, 403}, {{{"Sec-Fetch-Site", "same-site"}}, 403},
        {{{"Origin", "http://studio:8081"}}, 403}, {{{"Origin", "null"}}, 403},
        {{{"Sec-Fetch-Site", "none"}}, 200},       {{{"Origin", "https://STUDIO:8080"}}, 200},
    };
    for (const auto& [headers, status] : cases) {
        SCOPED_TRACE(headers[0].second);
        EXPECT_EQ(Stranger().Get("/json/delete/a", headers).status, status);
        // The status alone is not enough: a refused command must not have reached the instance
        // either.
        EXPECT_EQ(instance_.TakeCommands().size(), status == 200 ? 1u : 0u);
        // Reading stays allowed from everywhere, as it changes nothing.
        EXPECT_EQ(Stranger().Get("/json/get", headers).status, 200);
        instance_.TakeCommands();
        // The WebSocket handshake is tried only with the rows that carry an Origin, and must be
        // judged like the deletion.
        if (headers[0].first != "Origin") continue;
        EXPECT_EQ(
            Stranger().Send({.method = "GET", .target = "/wsskyvane", .isWebSocketHandshake = true}, headers).status,
            status);
    }
}

TEST_F(Channels, EveryLineOfAMessageGetsOneAnswerInOrder) {
    // The byte 0xFF is not valid UTF-8 and must reach the visitor as U+FFFD.
    instance_.Intercept("redo", "{\"OK\":\"\xff\"}");
    EXPECT_THAT(Stranger().Talk({"{\"undo\":1}\r\n\n \r\n{\"redo\":1}\n"}),
                ElementsAre(R"({"OK":{"command":"undo"}})", "{\"OK\":\"\uFFFD\"}"));
    // An answer that can't be parsed ends the conversation, so even the valid undo after it gets
    // none.
    instance_.Intercept("redo", "{");
    EXPECT_THAT(Stranger().Talk({R"({"redo":1})", R"({"undo":1})"}), IsEmpty());
}

TEST_F(Channels, OnePresetIsDownloadedAsAFile) {
    const std::string address = Export("export");
    // The address holds a random UUID, recognizable by the 4 that opens its third group.
    EXPECT_THAT(address, MatchesRegex("/presetexport/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}"));
    EXPECT_EQ(Stranger().Get(address).body, R"({"presetinfo":{"name":"AM/FM"}})");

    const auto nameOf = [&](std::string from) {
        return std::string(Stranger().Get(from).headers.Get("Content-Disposition"));
    };
    // The slash in "AM/FM" becomes U+2215, which is the three bytes E2 88 95 in UTF-8. The plain
    // file name has an underscore for each of them, and the extended one spells them out with
    // percent signs.
    EXPECT_EQ(nameOf(address), R"(attachment; filename="AM___FM.zarvo"; filename*=UTF-8''AM%E2%88%95FM.zarvo)");
    EXPECT_EQ(nameOf(Export("exportfactory")), R"(attachment; filename="Rock.pst")");
    EXPECT_EQ(nameOf(Export("exportfactory", R"({"presets":{"a":{"presetinfo":{"name":"Pop"}}}})")),
              R"(attachment; filename="FACTORY-Pop.zarvo")");
}

TEST_F(Channels, SeveralPresetsAreDownloadedAsAnArchiveThatStaysInItsFolder) {
    const auto response =
        Stranger().Get(Export("export", R"({"processor":"One","presets":{"a":{"n":1},"../b":{"n":2}}})"));
    EXPECT_THAT(std::string(response.headers.Get("Content-Disposition")),
                MatchesRegex(R"(attachment; filename="preset-export-One-[0-9]{4}-[0-9]{2}-[0-9]{2}\.zip")"));

    const CTempDirectory directory;
    directory.Write("presets.zip", response.body);
    // "ok" is printed only if unzip succeeds. The UTF-8 locale is needed for the name with U+2215.
    EXPECT_EQ(RunCommand("cd " + directory.Path().string() + " && LC_ALL=C.UTF-8 unzip -q presets.zip && echo ok"),
              "ok\n");
    EXPECT_EQ(directory.Read("a.zarvo"), "{\"n\":1}\n");
    // With its slash replaced, "../b" is an ordinary file name and can't lead out of the folder.
    EXPECT_EQ(directory.Read("..\u2215b.zarvo"), "{\"n\":2}\n");
}

TEST_F(Channels, ADownloadFailsForAnOddBundleAndOnceNewerOnesHavePushedItOut) {
    // Fetched before any bundle is intercepted, so this one is whole and can be downloaded until
    // it is pushed out.
    const std::string oldest = Export("export");
    EXPECT_EQ(Stranger().Get(Export("export", "[]")).body, "Internal error, bad json structure (1)");
    EXPECT_EQ(Stranger().Get(Export("export", R"({"presets":{}})")).body,
              "Internal error, no preset in json structure");
    // An archive of several presets is named after the processor, so two presets without that name
    // are an error, which a single one would not raise.
    EXPECT_EQ(Stranger().Get(Export("export", R"({"presets":{"a":1,"b":2}})")).body,
              "Internal error, processor name not found");
    EXPECT_EQ(Stranger().Get(Export("export", R"({"presets":{"a":1}})")).status, 500);

    // Still there after the failed exports, and a download does not remove it; only newer exports
    // do, which the loop adds up to the full capacity.
    EXPECT_EQ(Stranger().Get(oldest).status, 200);
    for (size_t i = 0; i < CExportStore::kCapacity; ++i) Export("export");
    EXPECT_EQ(Stranger().Get(oldest).body, "Internal error, preset not found");
}

}  // namespace
}  // namespace vantik::server
