/*
 * Checks which commands an account may send and what it gets to see, over the WebSocket as well as
 * over HTTP. A test stores accounts with given rights, lets anna or boss send commands, and then
 * takes from the fake instance the list of what arrived there. The later tests change accounts
 * while a login or a socket is in use, either through the site or directly in the store, and check
 * from which moment the change holds. TakeCommands empties the list, so each check sees only what
 * came since the one before.
 */
#include "server/site_fixture.h"
#include "support/json_helpers.h"

namespace vantik::server {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using Rights = SiteTest;

// Sets of rights separated by blanks, where "none" stands for an account with empty rights. The
// right "-" is tested too but is missing here, so it is expected to be refused everywhere.
constexpr const char* kEveryone = "none p x v xv w s A";
// Not even A is in this set: such commands are refused to every stored account.
constexpr const char* kNobody = "";

/// Each command, and the stored rights that may send it.
constexpr std::pair<const char*, const char*> kCommands[] = {
    {R"({"get":null})", kEveryone},
    {R"({"change":{"vu":null}})", kEveryone},
    {R"({"get":{"preset":null}})", "v xv w s A"},
    {R"({"get":{"m1":{"saved":null}}})", "v xv w s A"},
    {R"({"get":{"settings":{"general":null}}})", "x v xv w s A"},
    {R"({"change":{"settings":{"gain":null}}})", "v xv w s A"},
    {R"({"get":{"presetlist":null}})", "x v xv w s A"},
    {R"({"get":{"presetinfo":null}})", "x xv w s A"},
    {R"({"set":{"settings":{"general":{}}}})", "x xv w s A"},
    {R"({"set":{"settings":{"gain":{}}}})", "w s A"},
    {R"({"set":{"preset":{}}})", "w s A"},
    {R"({"set":{"m1":{"preset":{}}}})", "w s A"},
    {R"({"set":{"processorname":"a"}})", "w s A"},
    {R"({"set":{"presetinfo":{}}})", "w s A"},
    {R"({"undo":1})", "w s A"},
    {R"({"redo":1})", "w s A"},
    {R"({"load":"a"})", "x xv w s A"},
    {R"({"factoryload":"a"})", "x xv w s A"},
    {R"({"m1":{"load":"a"}})", "x xv w s A"},
    {R"({"export":"a"})", "v xv w s A"},
    {R"({"exportfactory":"a"})", "v xv w s A"},
    {R"({"new":[]})", "s A"},
    {R"({"save":null})", "s A"},
    {R"({"delete":"a"})", "s A"},
    {R"({"rename":{}})", "s A"},
    {R"({"import":{}})", "s A"},
    {R"({"_info":null})", kNobody},
    {R"( { "_auth":{"list":null}})", kNobody},
    // The same, in disguise.
    {R"({"\u005fauth":{"list":null}})", kNobody},
    {"\xEF\xBB\xBF{\"_auth\":{\"list\":null}}", kNobody},
    {R"({"get":null,"_auth":{"list":null}})", kNobody},
    {R"({"s\u0061ve":null})", "s A"},
    {R"({"set":{},"set":{"preset":{}}})", "w s A"},
    {R"({"set":{"settings":{"general":{}},"settings":{"gain":{}}}})", "w s A"},
};

TEST_F(Rights, EachRightMaySendItsCommandsOverBothChannels) {
    for (const std::string_view rights : Split("none p x v xv w s A -", ' ')) {
        StoreUsers(rights == "none" ? "" : rights);
        CBrowser anna = LoggedIn("anna");
        for (const auto& [command, holders] : kCommands) {
            SCOPED_TRACE(Concat(rights, " sends ", command));
            // Compares whole words, so "v" is not found in "xv".
            const bool allowed = testing::Value(Split(holders, ' '), testing::Contains(rights));
            const std::string checked = PrintJson(Parsed(command));

            anna.Talk({command});
            if (rights == "-" || rights == "none") {
                EXPECT_THAT(instance_.TakeCommands(), IsEmpty());  // the socket is refused
            } else {
                // A refused line is replaced, not dropped, so the instance still receives one
                // request for it and its error becomes the answer.
                EXPECT_THAT(instance_.TakeCommands(), ElementsAre(allowed ? checked : R"({"FORBIDDEN":"Send"})"));
            }

            // Over HTTP a refused command gets a 401 and nothing reaches the instance. An account
            // without rights may still send get here, although it was refused a socket.
            const auto response = anna.Send({"PUT", "/json?_csrf=" + anna.Token(), {}, command});
            EXPECT_EQ(response.status, allowed ? 200 : 401);
            EXPECT_EQ(instance_.TakeCommands(), allowed ? std::vector{checked} : std::vector<std::string>());
        }
    }
}

TEST_F(Rights, AnswersLoseWhatTheReceiverMayNotSee) {
    // The instance gives the same full answer each time, and these are the parts left of it. With
    // "x", for example, preset, saved, factory, undoredo and the gain are missing, also within m1.
    const std::pair<const char*, const char*> cases[] = {
        {"", R"({"get":{"vu":1,"m1":{"vu":1}}})"},
        {"x",
         R"({"get":{"settings":{"general":1},"factorylist":1,"presetinfo":1,"presetlist":1,"vu":1,"m1":{"vu":1}}})"},
        {"v", R"({"get":{"preset":1,"saved":1,"factory":1,"undoredo":1,"settings":{"general":1,"gain":1},)"
              R"("factorylist":1,"presetlist":1,"vu":1,"m1":{"preset":1,"vu":1}}})"},
    };
    for (const auto& [rights, expected] : cases) {
        StoreUsers(rights);
        CBrowser anna = LoggedIn("anna");
        // The same command as {"get":null}, written as a path.
        EXPECT_EQ(anna.Get("/json/get").body, expected);
        // Without a single right, an account may still ask, but may hold no socket.
        const auto overSocket = anna.Talk({R"({"get":null})"});
        if (*rights == '\0') {
            EXPECT_THAT(overSocket, IsEmpty());
        } else {
            EXPECT_THAT(overSocket, ElementsAre(expected));
        }
    }
    // Once accounts are stored, a visitor without a login gets no socket either.
    EXPECT_THAT(Stranger().Talk({R"({"get":null})", "{}"}), IsEmpty());
    EXPECT_TRUE(log_.Has(Severity::Warn, "Websocket upgrade: no rights"));
}

TEST_F(Rights, TextThatIsNoJsonNeverReachesTheInstance) {
    StoreUsers("s");
    // Two documents in one text. Passed on unchanged, the account command would travel behind a
    // get that anna may send.
    const std::string smuggled = "{\"get\":null}\n{\"_auth\":{\"list\":null}}";
    CBrowser anna = LoggedIn("anna");
    EXPECT_EQ(anna.Send({"PUT", "/json?_csrf=" + anna.Token(), {}, smuggled}).status, 401);
    EXPECT_THAT(instance_.TakeCommands(), IsEmpty());

    CBrowser boss = LoggedIn("boss");
    // The administrator gets a different refusal: the instance receives "?" in place of the text
    // and answers with an error, which becomes a 400.
    EXPECT_EQ(boss.Send({"PUT", "/json?_csrf=" + boss.Token(), {}, smuggled}).status, 400);
    EXPECT_THAT(instance_.TakeCommands(), ElementsAre("?"));
}

TEST_F(Rights, AChangeOfTheAccountHoldsFromTheNextLineOfAnOpenSocket) {
    const std::string save = R"({"save":null})";
    const auto bossPosts = [&](std::string form) {
        // The form is captured by copy, because the function runs long after this call. It logs
        // boss in only then, after the accounts of that case have been stored.
        return [=, this] { LoggedIn("boss").PostForm("/auth.html", form); };
    };
    const struct {
        const char* what;
        std::function<void()> event;
        size_t linesServed;
    } cases[] = {
        {"demotion", bossPosts("action=change_rights&user=anna&viewpreset=on"), 3},
        {"deletion", bossPosts("action=delete&select_user=anna"), 2},
        {"demotion behind the server's back", [&] { instance_.StoreUser("anna", "v"); }, 3},
        {"new password", bossPosts("action=change_pwd&user=anna&pwd_new=1"), 2},
        {"inactivation", [&] { instance_.StoreUser("anna", "-"); }, 2},
    };
    for (const auto& [what, event, linesServed] : cases) {
        SCOPED_TRACE(what);
        // Every case needs a fresh anna who may save, since the one before has demoted, deleted or
        // locked her out.
        StoreUsers("s");
        // The event comes with the second line. A demoted anna still gets an answer to all three
        // lines, the last two being refusals. When the login itself is void, the socket ends after
        // the second.
        EXPECT_EQ(LoggedIn("anna").Talk({save, {save, event}, save}).size(), linesServed);
        // Only the line before the event may reach the instance as a save.
        EXPECT_THAT(instance_.TakeCommands(), testing::Contains(save).Times(1));
    }
    EXPECT_TRUE(log_.Has(Severity::Warn, "Web socket: inactive account"));
}

TEST_F(Rights, AChangeBehindTheServersBackHoldsFromTheNextRequest) {
    StoreUsers("s");
    CBrowser anna = LoggedIn("anna");
    CBrowser boss = LoggedIn("boss");
    instance_.StoreUser("anna", "v");
    // The browser is still logged in, but its rights are looked up anew and no longer include
    // saving.
    EXPECT_EQ(anna.Get("/json/save/a").status, 401);
    // The rights stay the same and only the password changes, which is enough to void a login made
    // with the old one.
    instance_.StoreUser("boss", "A", "new");
    EXPECT_EQ(boss.PostForm("/auth.html", "action=add_user&user=x&pwd_new=1").status, 401);
}

TEST_F(Rights, AViewerCannotBloatTheAnswersOfOthers) {
    StoreUsers("v");
    CBrowser anna = LoggedIn("anna");
    const auto statusOfFilter = [&](size_t bytes) {
        // A viewer may set filters, so it is the size alone that decides between the two calls
        // below.
        const std::string command = Concat(R"({"set":{"presetfilters":{"tags":[")", std::string(bytes, 'x'), "\"]}}}");
        return anna.Send({"PUT", "/json?_csrf=" + anna.Token(), {}, command}).status;
    };
    EXPECT_EQ(statusOfFilter(1000), 200);
    EXPECT_EQ(statusOfFilter(128 * 1024), 401);
}

TEST_F(Rights, LoggingOutInAnotherTabEndsTheSocketButNotOtherLogins) {
    instance_.StoreUser("boss", "A");
    // Visitors without a login may now view as well. After the logout the browser could therefore
    // still send a get, and the socket has to end because its login is gone, not for lack of
    // rights.
    instance_.Auth(R"({"set":{"unlogged_access":"v"}})");
    CBrowser here = LoggedIn("boss");
    CBrowser elsewhere = LoggedIn("boss");
    const std::string get = R"({"get":null})";
    // Two lines instead of three: the logout comes with the second, and the third is no longer
    // answered.
    EXPECT_EQ(here.Talk({get, {get, [&] { here.Get("/logout"); }}, get}).size(), 2u);
    EXPECT_TRUE(log_.Has(Severity::Info, "Web socket, user 'boss' disconnected"));
    // The other browser has the same account but a login of its own, which goes on with all its
    // rights.
    EXPECT_EQ(elsewhere.WhoAmI(), "boss:Axvwsp");
}

TEST_F(Rights, AChangeInTheStoreHoldsFromTheAnswerThatReportsIt) {
    StoreUsers("v");
    // Anna loses her rights while her change request is under way, and the instance marks its
    // answer with _auth_changed_. The server has to reload the accounts before it filters this
    // very answer: under "v" it would still contain the presets. The mark itself is not passed on.
    const auto answers = LoggedIn("anna").Talk({{R"({"change":null})", [&] { instance_.StoreUser("anna", ""); }}});
    EXPECT_THAT(answers, ElementsAre(R"({"change":{"vu":1,"m1":{"vu":1}}})"));
}

}  // namespace
}  // namespace vantik::server
