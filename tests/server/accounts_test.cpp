/*
 * Drives the site with browsers and compares the rights a visitor gets with the accounts kept in
 * the store. WhoAmI gives the site's view as "name:letters", while Stored and StoredUsers ask the
 * instance directly, so a test can tell a change that was stored from one that only seemed to
 * work. Actions go as forms to /auth.html through Post. Some tests have the instance refuse to
 * answer or to store, to check that rights are neither granted nor lost by a failure.
 */
#include "server/site_fixture.h"
#include "support/eventually.h"
#include "support/json_helpers.h"

namespace vantik::server {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The answer given in place of a real one when a test has a part of the account data fail to load.
constexpr const char* kError = R"({"ERROR":{"command":"_auth"},"message":""})";

class AccountsTest : public SiteTest {
protected:
    // The 0 only fills the place of a value in the request. The result keeps the name of the
    // field, as in {"api_version":2}.
    std::string Stored(std::string_view field) {
        return PrintJson(At(Parsed(instance_.Auth(PrintJson(JsonObject("get", JsonObject(field, 0))))), "_auth.get"));
    }

    /// "name:letters" of every user in the store.
    std::string StoredUsers() {
        // Users appear in the order in which the store lists them, so the tests that compare this
        // text depend on that order too.
        std::string text;
        const Json list = Parsed(instance_.Auth(R"({"list":null})"));
        for (const Json& name : At(list, "_auth.list").GetArray()) {
            const Json user = Parsed(instance_.Auth(PrintJson(JsonObject("get", JsonObject("user", StringOf(name))))));
            text += Concat(text.empty() ? "" : " ", StringOf(name), ":", StringOf(At(user, "_auth.get.access")));
        }
        return text;
    }

    /// The status, and the text of a refusal.
    static std::string Post(CBrowser browser, std::string_view form) {
        // The browser is a copy, so a constant one can be passed and cookies set by the answer do
        // not reach the caller's. Trimming turns the "302 " of a redirect without a body into
        // "302", while a refusal reads like "406 Failed to add user".
        const auto response = browser.PostForm("/auth.html", Concat("action=", form));
        return std::string(Trim(Concat(std::to_string(response.status), " ", response.body)));
    }
};

struct OpenInstance : SiteTest {
    // Default parameters set up no authentication, unlike those of the other fixture.
    OpenInstance() : SiteTest(CParameters()) {}
};

TEST_F(OpenInstance, GivesEverybodyTheRightsOfAnAdministrator) {
    // Nobody is logged in, hence no name before the colon. The setup user's S is missing from the
    // letters.
    EXPECT_EQ(Stranger().WhoAmI(), ":Axvwsp");
    EXPECT_EQ(Stranger().Get("/json/save/a").status, 200);
}

TEST_F(AccountsTest, AFreshStoreGivesStrangersThePresetRightsOnce) {
    // This first visit is what makes the site fill the fresh store, so it has to come before the
    // two looks into it.
    EXPECT_EQ(Stranger().WhoAmI(), ":xvws");
    EXPECT_EQ(Stored("unlogged_access"), R"({"unlogged_access":"xvws"})");
    EXPECT_EQ(Stored("api_version"), R"({"api_version":2})");
    EXPECT_THAT(log_.Text(), testing::Not(HasSubstr("Auth:")));

    // The form names no right, which takes them all away. The empty set must then last and not be
    // mistaken for a fresh store that is still to get its preset rights.
    EXPECT_EQ(Post(LoggedIn("root"), "changerights_unlogged"), "302");
    Stranger().Get("/logincancel");
    EXPECT_EQ(Stranger().WhoAmI(), ":");
}

TEST_F(AccountsTest, AnOldStoreIsCorrectedWithAWarningAndANewerOneOnlyReported) {
    instance_.Auth(R"({"set":{"api_version":1}})");
    EXPECT_EQ(Stranger().WhoAmI(), ":xvws");
    EXPECT_TRUE(log_.Has(Severity::Warn, "[web] Auth: API version is older (1 < 2)"));
    EXPECT_TRUE(log_.Has(Severity::Warn, "[web] Auth: api_version < 2, correcting default unlogged rights"));

    // A store from a newer version still serves logins, but its version number must stay 3 and not
    // be set back to 2.
    instance_.Auth(R"({"set":{"api_version":3}})");
    EXPECT_EQ(LoggedIn("root").WhoAmI(), "root:SAxvwsp");
    EXPECT_TRUE(log_.Has(Severity::Error, "[web] Auth: API version is newer (3 < 2)"));
    EXPECT_EQ(Stored("api_version"), R"({"api_version":3})");
}

TEST_F(AccountsTest, TheFirstActiveUserBecomesTheMissingAdministrator) {
    // "-" marks a user without access, who is passed over although he is first in the store. The
    // choice falls on anna, the next one, and bert keeps his "v".
    instance_.StoreUser("gone", "-");
    instance_.StoreUser("anna", "v");
    instance_.StoreUser("bert", "v");
    Site();
    EXPECT_EQ(StoredUsers(), "gone:- bert:v anna:Axvwsp");
    EXPECT_TRUE(log_.Has(Severity::Warn, "no user has write Access, adding to user anna"));
}

TEST_F(AccountsTest, NothingIsGrantedOrCorrectedUntilALoadSucceedsWhole) {
    instance_.StoreUser("anna", "v");
    // Each name picks out one request of the load, so every round has a different part fail while
    // the others succeed.
    for (const char* request :
         {"api_version", "setup_account", "realm", "setup_is_admin", "list", "anna", "unlogged"}) {
        SCOPED_TRACE(request);
        // The old site has to go before the interception is set, so that the new one meets the
        // failure on its very first load.
        site_.reset();
        // Without this, the wait below could be satisfied by the error of the previous round.
        log_.Clear();
        instance_.Intercept(request, kError);
        StartSite();
        // The checks after this mean something only once the load has really failed; before that,
        // nobody would have rights anyway.
        ASSERT_TRUE(Eventually([&] { return log_.Has(Severity::Error, "returned error for _auth"); }));

        EXPECT_EQ(LoggedIn("root").WhoAmI(), ":");
        EXPECT_EQ(Stranger().Get("/json/get").status, 503);
        EXPECT_THAT(Stranger().Talk({R"({"get":null})"}), testing::Each(R"({"FORBIDDEN":"Receive"})"));
        // The version is still 0 and the unlogged access empty, so no preset rights were written
        // on the strength of half a load.
        EXPECT_EQ(Stored("api_version") + Stored("unlogged_access"), R"({"api_version":0}{"unlogged_access":""})");
        // There is no administrator in the store, which would normally promote anna, but a failed
        // load is no proof of that.
        EXPECT_EQ(StoredUsers(), "anna:v");
    }
    // The site is not restarted here: it has to repeat the load by itself until root can log in.
    instance_.Intercept({});
    EXPECT_TRUE(Eventually([&] { return LoggedIn("root").WhoAmI() == "root:SAxvwsp"; }));
}

TEST_F(AccountsTest, AFailedReloadKeepsTheLastGoodAccountsAndIsTriedAgain) {
    StoreUsers("s");
    CBrowser anna = LoggedIn("anna");
    // Set before the account is altered, so that the reload which the alteration calls for is the
    // one that fails.
    instance_.Intercept("setup_account", kError);
    instance_.StoreUser("anna", "v");
    anna.Get("/json/change");
    EXPECT_TRUE(log_.Has(Severity::Error, "[web] Failed to reload authentication data"));
    // The stored "v" is not in force yet. Anna still has the rights of her earlier "s", which
    // includes x, v and w.
    EXPECT_EQ(anna.WhoAmI(), "anna:xvws");
    EXPECT_EQ(Stranger().WhoAmI(), ":-");

    // Nothing in the store changes any more, so the new rights can only arrive by another attempt
    // at the same reload.
    instance_.Intercept({});
    EXPECT_TRUE(Eventually([&] { return anna.WhoAmI() == "anna:v"; }));
}

TEST_F(AccountsTest, ALoginLastsUntilLogoutOrANewPassword) {
    // Gives anna these letters, adds the administrator boss and leaves strangers without access,
    // which WhoAmI shows as ":-".
    StoreUsers("v");
    CBrowser anna = Stranger();
    EXPECT_EQ(anna.Get("/refresh").status, 403);
    EXPECT_EQ(anna.LogIn("anna").headers.Get("Location"), ".");
    const auto refreshed = anna.Get("/refresh");
    EXPECT_EQ(refreshed.body, "Refreshed");
    // A refresh confirms the login but sets no new cookie.
    EXPECT_EQ(refreshed.headers.Get("Set-Cookie"), "");
    // Behind a proxy the redirect must carry the forwarded prefix: "/proc1" and "/login.html" give
    // "/proc1/login.html".
    EXPECT_EQ(anna.Get("/logout", {{"X-Forwarded-Prefix", "/proc1"}}).headers.Get("Location"), "/proc1/login.html");
    EXPECT_EQ(anna.WhoAmI(), ":-");

    anna.LogIn("anna");
    // The password is changed by somebody else while anna is logged in, which must end her login
    // at once.
    EXPECT_EQ(Post(LoggedIn("boss"), "change_pwd&user=anna&pwd_new=" + Code("anna", "new")), "302");
    EXPECT_EQ(anna.WhoAmI(), ":-");
    anna.LogIn("anna", "new");
    EXPECT_EQ(anna.WhoAmI(), "anna:v");
}

TEST_F(AccountsTest, ALogoutHoldsHoweverManyFollowIt) {
    StoreUsers("v");
    CBrowser anna = LoggedIn("anna");
    CBrowser caught = anna;  // someone has a copy of the cookie
    CBrowser elsewhere = LoggedIn("anna");
    anna.Get("/logout");
    // Each round makes a new login and ends it, so 300 rounds would push an ended login out of a
    // short list of recent logouts.
    const auto logInAndOut = [&](std::string_view user, int times) {
        for (int time = 0; time < times; ++time) LoggedIn(user).Get("/logout");
    };
    logInAndOut("boss", 300);
    // The check uses a copy, so that `caught` itself keeps the old cookie and can present it again
    // after the next 300 logouts.
    EXPECT_EQ(CBrowser(caught).WhoAmI(), ":-");
    EXPECT_EQ(elsewhere.WhoAmI(), "anna:v");
    // Her own logouts may end her other logins too, but never the one that ended first.
    logInAndOut("anna", 300);
    EXPECT_EQ(CBrowser(caught).WhoAmI(), ":-");
    EXPECT_EQ(LoggedIn("anna").WhoAmI(), "anna:v");
}

TEST_F(AccountsTest, AFailedLoginIsToldOnceAndOnlyByTheLoginPage) {
    StoreUsers("v");
    // A wrong password, an unknown user and an empty form must look the same from outside.
    for (const auto& [user, password] : {std::pair("anna", "wrong"), std::pair("nobody", "pw"), std::pair("", "")}) {
        CBrowser browser = Stranger();
        EXPECT_EQ(browser.LogIn(user, password).headers.Get("Location"), "./login.html");
        // A visit to another page comes in between and must not use up the message meant for the
        // login page.
        browser.Get("/generated/work.html");
        EXPECT_EQ(browser.WhoAmI(), ":-");
        // The first view of the login page shows the error and clears it, so the second is empty.
        EXPECT_EQ(browser.Get("/login.html").body, "error: Login failed.");
        EXPECT_THAT(browser.Get("/login.html").body, IsEmpty());
    }
}

TEST_F(AccountsTest, UsersAreAddedChangedAndDeleted) {
    const CBrowser root = LoggedIn("root");
    // The first user added becomes an administrator with all rights, although the form asks for
    // none.
    EXPECT_EQ(Post(root, "add_user&user=boss&pwd_new=" + Code("boss")), "302");
    // A box counts as ticked only with the value "on", so admin=yes gives nothing and anna ends up
    // with "xvws" from savepreset.
    EXPECT_EQ(Post(root, "add_user&user=anna&savepreset=on&admin=yes&pwd_new=" + Code("anna")), "302");
    EXPECT_EQ(StoredUsers(), "boss:Axvwsp anna:xvws");
    EXPECT_EQ(Post(root, "change_rights&user=anna&selfpassword=on"), "302");
    EXPECT_EQ(Post(LoggedIn("anna"), "change_pwd&user=anna&pwd_new=1&pwd_old=" + Code("anna")), "302");
    // The password is now another one, so this login with the usual one fails. What is shown are
    // the rights of a stranger, with no name.
    EXPECT_EQ(LoggedIn("anna").WhoAmI(), ":xvws");

    // The names are handled in turn: the unknown one is skipped, anna is deleted, and only then
    // does root stop the request. The refusal does not bring anna back.
    EXPECT_EQ(Post(root, "delete&select_user=nobody&select_user=anna&select_user=root"),
              "401 You are can not delete the setup user");
    EXPECT_EQ(StoredUsers(), "boss:Axvwsp");
    EXPECT_EQ(Post(root, "delete_admin&select_user_admin=boss"), "302");
    EXPECT_EQ(Post(root, "add_user&user=last&pwd_new=1"), "302");
    // Accepted here, where one user is left; RefusalsChangeNothing has the same request refused
    // while boss and anna both exist.
    EXPECT_EQ(Post(root, "delete_all_users"), "302");
    EXPECT_EQ(StoredUsers(), "");
}

TEST_F(AccountsTest, TheUnloggedAccessIsChangedAndSwitched) {
    CBrowser root = LoggedIn("root");
    // Each step starts from the state the last one left. Strangers never get the letters A or p,
    // whatever is ticked. Switching off keeps the rights for later, and a change made meanwhile
    // does not switch them on: "v" is stored but shows only after enable_unlogged.
    const std::pair<const char*, const char*> steps[] = {
        {"changerights_unlogged&admin=on", ":xvws"},
        {"changerights_unlogged&viewpreset=on&loadpreset=on&selfpassword=on", ":xv"},
        {"disable_unlogged", ":-"},
        {"enable_unlogged", ":xv"},
        {"disable_unlogged", ":-"},
        {"changerights_unlogged&viewpreset=on", ":-"},  // as from a page that was opened before
        {"enable_unlogged", ":v"},
        {"Disable_unlogged", ":v"},
    };
    for (const auto& [action, expected] : steps) {
        // The redirect leads back to the page named in the Referer header.
        const auto response =
            root.PostForm("/auth.html", Concat("action=", action), {{"Referer", "http://studio:8080/auth.html"}});
        EXPECT_EQ(response.headers.Get("Location"), "http://studio:8080/auth.html");
        EXPECT_EQ(Stranger().WhoAmI(), expected) << action;
    }
    EXPECT_TRUE(log_.Has(Severity::Warn, "Auth POST Disable_unlogged not handled"));
}

TEST_F(AccountsTest, RefusalsChangeNothing) {
    StoreUsers("sp");
    constexpr const char* kNotAuthorized = "401 You are not authorized to perform this action";
    // All cases run against the same store without a reset, so the comparison after the loop would
    // show any request that got through. A form without pwd_new is answered with 302 but adds no
    // user x, which is why a later case does not find him. The user "nobody" cannot log in, and an
    // empty name with an empty old password must not match anything either.
    const struct {
        const char *user, *form, *expected;
    } cases[] = {
        {"anna", "add_user&user=x&pwd_new=1", kNotAuthorized},
        {"anna", "change_rights&user=anna&admin=on", kNotAuthorized},
        {"anna", "delete&select_user=boss", kNotAuthorized},
        {"anna", "delete_admin&select_user_admin=boss", kNotAuthorized},
        {"anna", "enable_unlogged", kNotAuthorized},
        {"anna", "disable_unlogged", kNotAuthorized},
        {"anna", "changerights_unlogged", kNotAuthorized},
        {"anna", "change_pwd&pwd_new=1", kNotAuthorized},
        {"anna", "change_pwd&user=boss&pwd_new=1", kNotAuthorized},
        {"anna", "change_pwd&user=anna&pwd_new=1", "406 Missing some parameters"},
        {"anna", "change_pwd&user=anna&pwd_new=1&pwd_old=2", "401 Old password does not match"},
        {"nobody", "change_pwd&user=&pwd_new=1&pwd_old=", kNotAuthorized},
        {"boss", "change_pwd&user=x&pwd_new=1", "401 Old password does not match"},
        {"boss", "add_user&user=root&pwd_new=1", "401 This user already exists (setup), can not be added"},
        {"boss", "add_user&user=anna&pwd_new=1", "401 This user already exists, can not be added"},
        {"boss", "add_user&user=&pwd_new=1", "406 Failed to add user"},
        {"boss", "add_user&user=x", "302"},
        {"boss", "change_rights&user=boss", "401 You can not change your own rights"},
        {"boss", "change_rights&user=root", "401 You can not change the setup user's rights"},
        {"boss", "change_rights&user=x", "406 This user was not found"},
        {"root", "change_rights&user=boss", "401 You can not change the admin user's rights"},
        {"boss", "delete&select_user=boss", "401 You can not delete an admin user"},
        {"root", "delete&select_user=boss", "401 You can not delete an admin user unless this is the last one"},
        {"boss", "delete_all_users", kNotAuthorized},
        {"root", "delete_all_users", kNotAuthorized},
    };
    for (const auto& [user, form, expected] : cases) EXPECT_EQ(Post(LoggedIn(user), form), expected) << user << form;
    EXPECT_EQ(StoredUsers(), "boss:A anna:sp");
    // The login still works with the usual password, so none of the attempts to change it had an
    // effect.
    EXPECT_EQ(LoggedIn("anna").WhoAmI(), "anna:xvwsp");
}

TEST_F(AccountsTest, AChangeThatCannotBeStoredIsNoSuccess) {
    StoreUsers("v");
    // Both log in while the store still works; from FailToStore on, changes can no longer be
    // written.
    const CBrowser boss = LoggedIn("boss");
    CBrowser anna = LoggedIn("anna");
    instance_.FailToStore();
    EXPECT_EQ(Post(boss, "change_pwd&user=anna&pwd_new=1"), "500 Failed to update password");
    EXPECT_EQ(Post(boss, "change_rights&user=anna"), "500 Failed to update rights");
    EXPECT_EQ(Post(boss, "changerights_unlogged&savepreset=on"), "500 Failed to update rights");
    EXPECT_EQ(Post(boss, "delete&select_user=anna"), "500 Failed to delete user");
    // The rights in force must match the store, so neither the deletion of anna nor savepreset for
    // strangers may show.
    EXPECT_THAT((std::vector{anna.WhoAmI(), Stranger().WhoAmI()}), ElementsAre("anna:v", ":-"));
}

}  // namespace
}  // namespace vantik::server
