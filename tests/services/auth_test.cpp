/*
 * Checks the account store through its JSON commands, over a provider whose files the tests can
 * edit and which can be told to fail. A test prepares auth.json or the parameters, starts a store,
 * sends commands and compares the answer, the file and the log. The provider outlives each store,
 * so starting again over the same files acts as a restart.
 */
#include <gmock/gmock.h>

#include "services/auth_store.h"
#include "support/faulty_provider.h"
#include "support/json_helpers.h"
#include "support/log_capture.h"

namespace vantik {
namespace {

using Fault = CFaultyProvider::Fault;
using testing::HasSubstr;
using testing::Not;

// Refused commands share this one answer, which names no reason; the reason is found only in the
// log.
constexpr std::string_view kFailure = R"({"ERROR":{"command":"_auth"},"message":""})";
constexpr std::string_view kInitOk = R"({"OK":{"command":"init"}})";

// What md5sum gives for "root:Authentification is required:pw" and "boss:Authentification is required:other".
constexpr std::string_view kRootCode = "86abe9f0099e5effa52199955e186f7c";
constexpr std::string_view kBossCode = "021f06e0a0c9e26a66ef97f4f20a72f6";

const CParameters kRoot{{"SETUP_USER", "root"}, {"SETUP_SECRET", "pw"}};

class AuthTest : public testing::Test {
protected:
    void Start(const CParameters& parameters) {
        // Replaces a store from an earlier call, so what was only in its memory is lost and the
        // new one has to read the file.
        store_.emplace(parameters, provider_);
        store_->LoadAuth();
    }

    AuthAnswer Ask(std::string_view argument) { return store_->Command(Parsed(argument)); }

    // Gives a reference, so a test can also write the file behind the store's back.
    std::string& File() { return provider_->Files()["auth.json"]; }
    // The path goes through objects and lists, as in "list.0.user". The result is JSON, so a text
    // keeps its quotes here, while StoredText() returns it without them.
    std::string Stored(std::string_view path) { return PrintJson(At(Parsed(File()), path)); }
    std::string StoredText(std::string_view path) { return At(Parsed(File()), path).GetString(); }

    CLogCapture log_;
    // Declared before store_ and therefore destroyed after it.
    const std::shared_ptr<CFaultyProvider> provider_ = std::make_shared<CFaultyProvider>();
    std::optional<CAuthStore> store_;
};

TEST_F(AuthTest, AMissingFileIsSeededOnceFromTheParameters) {
    // With both accounts given, the setup user wins and setup_is_admin stays false.
    Start({{"SETUP_USER", "root"}, {"SETUP_SECRET", "pw"}, {"ADMIN_USER", "boss"}, {"ADMIN_SECRET", "other"}});
    EXPECT_EQ(PrintJson(Parsed(File())),
              Concat(R"({"list":[],"unlogged_access":"","realm":"Authentification is required",)",
                     R"("setup_account":{"user":"root","secret":")", kRootCode, R"(","access":"","x":null},)",
                     R"("setup_is_admin":false,"api_version":0,"storage":null})"));

    const CParameters boss{{"ADMIN_USER", "boss"}, {"ADMIN_SECRET", "other"}};
    // The file exists now, so the other parameters are ignored and the count of writes stays at 1.
    Start(boss);
    EXPECT_EQ(provider_->WriteCount(), 1);

    // With the file gone the store seeds again. Only the administrator is given this time, so boss
    // becomes the setup account and setup_is_admin is true.
    provider_->Files().clear();
    Start(boss);
    EXPECT_EQ(StoredText("setup_account.secret"), kBossCode);
    EXPECT_EQ(Stored("setup_is_admin"), "true");
}

TEST_F(AuthTest, WithoutAGivenPasswordTheAccountGetsOneThatNobodyKnows) {
    Start({{"SETUP_USER", "root"}});
    const std::string first = StoredText("setup_account.secret");
    // Without this the second start would read the first secret back from the file, and the two
    // would be equal.
    provider_->Files().clear();
    Start({{"SETUP_USER", "root"}});
    EXPECT_THAT(first, testing::MatchesRegex("[0-9a-f]{32}"));
    EXPECT_NE(first, StoredText("setup_account.secret"));
}

TEST_F(AuthTest, ASetupAccountWithoutASecretIsSeededAgainInTheFilesRealm) {
    // The empty secret is what causes the seeding. User and secret then come from the parameters,
    // while the access "A" and the list stay as they were. The secret is computed with the realm
    // "studio", so it differs from kRootCode for the same user and password.
    File() = R"({"list":[{"user":"ann","secret":"","access":"","x":null}],"unlogged_access":"","realm":"studio",)"
             R"("setup_account":{"user":"old","secret":"","access":"A","x":null},"setup_is_admin":false,)"
             R"("api_version":2,"storage":null})";
    Start(kRoot);
    EXPECT_EQ(Stored("setup_account"),
              R"({"user":"root","secret":"577caaef213856ced0cab107b38a9e5e","access":"A","x":null})");
    EXPECT_EQ(StoredText("list.0.user"), "ann");
}

TEST_F(AuthTest, ADamagedFileIsLeftAloneAndAdmitsNobody) {
    // An empty file, one cut off in the middle, a list instead of an object, and a list of
    // accounts that has the wrong type.
    for (const std::string damaged : {"", R"({"list":[)", "[]", R"({"list":{"secret":"hidden"}})"}) {
        SCOPED_TRACE(damaged);
        log_.Clear();
        File() = damaged;
        Start(kRoot);
        EXPECT_TRUE(log_.Has(Severity::Error, "must be repaired or removed"));
        // Even init is refused, although it works on a store that merely has no setup account.
        // Accepting it would lead to a save over a file that someone may still repair.
        EXPECT_EQ(Ask(R"({"init":{"setup_account":null}})").text, kFailure);
        EXPECT_EQ(File(), damaged);
        // The log may say that the file is damaged, but must not quote it, since it can hold
        // secrets.
        EXPECT_THAT(log_.Text(), Not(HasSubstr("hidden")));
    }
    // Removing the damaged file is the way out: the store then seeds a new one from the parameters
    // it was started with.
    provider_->Files().clear();
    EXPECT_TRUE(store_->OnFileChanged());
    EXPECT_EQ(StoredText("setup_account.secret"), kRootCode);
}

TEST_F(AuthTest, AnUnreadableFileIsUsedAsSoonAsItCanBeRead) {
    File() = R"({"list":[],"unlogged_access":"-","realm":"studio",)"
             R"("setup_account":{"user":"kept","secret":"code","access":"","x":null},"setup_is_admin":false,)"
             R"("api_version":2,"storage":null})";
    // Set before the start, so that already the first load fails.
    provider_->Fail(Fault::Read);
    Start(kRoot);
    EXPECT_EQ(Ask(R"({"get":{"setup_account":0}})").text, kFailure);
    EXPECT_FALSE(store_->OnFileChanged());

    provider_->Heal();
    // The command itself tries the file again. It reports a change although it only reads, because
    // the accounts in memory are new.
    const AuthAnswer answer = Ask(R"({"get":{"setup_account":0}})");
    EXPECT_THAT(answer.text, HasSubstr("kept"));
    EXPECT_TRUE(answer.changed);
    // A file that cannot be read must not be taken for a missing one: seeding would have
    // overwritten the account "kept".
    EXPECT_EQ(provider_->WriteCount(), 0);
}

TEST_F(AuthTest, FollowsOnlyRealAndValidChangesOfTheFile) {
    Start(kRoot);
    Ask(R"({"add":{"user":"ann","x":{"n":1}}})");
    const std::string compact = PrintJson(Parsed(File()));
    // The same content in compact form, a realm of the wrong type, and text that is not valid
    // JSON: none of them may replace the accounts in memory.
    for (const std::string& noChange : {compact, std::string(R"({"list":[],"realm":1})"), std::string("1 2")}) {
        File() = noChange;
        EXPECT_FALSE(store_->OnFileChanged());
    }
    // A file that vanishes while its accounts are loaded is no change either, and ann remains.
    provider_->Files().clear();
    EXPECT_FALSE(store_->OnFileChanged());
    EXPECT_EQ(Ask(R"({"list":null})").text, R"({"_auth":{"list":["ann"]}})");

    // A different number deep inside one user's x is enough to count as a change.
    File() = ReplaceAll(compact, R"({"n":1})", R"({"n":2})");
    EXPECT_TRUE(store_->OnFileChanged());

    File() = R"({"list":[{"user":"bob"}]})";  // the setup account stays
    EXPECT_TRUE(store_->OnFileChanged());
    EXPECT_EQ(Ask(R"({"list":null})").text, R"({"_auth":{"list":["bob"]}})");
}

TEST_F(AuthTest, EveryChangeIsAnsweredAndSurvivesARestart) {
    // The steps build on one another. Adding ann a second time replaces her entry and moves it to
    // the end, hence bob before ann. Adding root, the user of the setup account, changes only its
    // secret: access and x keep their old values, and root does not enter the list.
    const struct {
        std::string_view change, question, answer;
    } steps[] = {
        {R"("add":{"user":"ann","secret":"a","access":"vw","x":[1]})", R"({"get":{"user":"ann"}})",
         R"({"get":{"user":"ann","secret":"a","access":"vw","x":[1]}})"},
        {R"("add":{"user":"bob","secret":"b","access":"","x":null})", R"({"list":0})", R"({"list":["ann","bob"]})"},
        {R"("add":{"user":"ann","secret":"c","access":"","x":null})", R"({"list":0})", R"({"list":["bob","ann"]})"},
        {R"("add":{"user":"root","secret":"new","access":"x","x":1})", R"({"get":{"setup_account":0}})",
         R"({"get":{"setup_account":{"user":"root","secret":"new","access":"","x":null}}})"},
        {R"("remove":{"user":"bob"})", R"({"list":0})", R"({"list":["ann"]})"},
        {R"("set":{"unlogged_access":"x"})", R"({"get":{"unlogged_access":0}})", R"({"get":{"unlogged_access":"x"}})"},
        {R"("set":{"unlogged_access":null})", R"({"get":{"unlogged_access":0}})",
         R"({"get":{"unlogged_access":null}})"},
        {R"("set":{"storage":1,"api_version":2})", R"({"get":{"user":0,"api_version":0}})",
         R"({"get":{"api_version":2}})"},
        {R"("set":{"storage":{"a":{},"b":0.1}})", R"({"get":{"storage":0}})",
         R"({"get":{"storage":{"a":{},"b":0.1}}})"},
        {R"("set":{"storage":null})", R"({"get":{"storage":0}})", R"({"get":{"storage":null}})"},
    };
    Start(kRoot);
    for (const auto& [change, question, answer] : steps) {
        SCOPED_TRACE(change);
        const AuthAnswer changed = Ask(Concat("{", change, "}"));
        // The answer repeats the change as it was sent and adds the mark _auth_changed_ inside the
        // same object.
        EXPECT_EQ(changed.text, Concat(R"({"_auth":{)", change, R"(,"_auth_changed_":true}})"));
        EXPECT_TRUE(changed.changed);

        // Started without parameters, so the answer to the question can come only from the file.
        Start({});
        const AuthAnswer read = Ask(question);
        EXPECT_EQ(read.text, Concat(R"({"_auth":)", answer, "}"));
        EXPECT_FALSE(read.changed);
    }
    // The last step for this field set it to null. The file holds "-" for that, and reading turns
    // it back into null.
    EXPECT_EQ(StoredText("unlogged_access"), "-");
}

TEST_F(AuthTest, ARefusedCommandLogsItsReasonAndChangesNothing) {
    // Each reason is a part of the expected log entry. The last two commands begin with a field
    // that would be accepted alone, so one bad field must refuse the whole command. They also show
    // that init refuses null for unlogged_access, which set accepts.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"{}", "Auth No start or not object"},
        {R"({"LIST":0})", "Command not supported: LIST"},
        {R"({"get":[]})", "Auth get needs object with user, or general field"},
        {R"({"get":{"user":"root"}})", "Auth get user not found"},
        {R"({"get":{"user":1}})", "Auth get needs a string as user"},
        {R"({"add":null})", "Auth add needs object with user/..."},
        {R"({"add":{"user":1}})", "Auth add : failed to read JSON:  JSON is not a String but Number (1) in user"},
        {R"({"remove":{"user":1}})", "Auth remove needs object with user"},
        {R"({"remove":{"user":"root"}})", "Auth remove user not found"},
        {R"({"set":{"realm":"x"}})", "Auth set needs object with general field"},
        {R"({"set":{"unlogged_access":1}})", "Auth set : failed to read JSON (unlogged_access):"},
        {R"({"set":{"api_version":-2147483648}})", "Auth set : failed to read JSON (api_version):"},
        {R"({"set":{"setup_account":{"user":"eve","access":1}}})", "Auth set : failed to read JSON (setup_account):"},
        {R"({"init":{"setup_account":null,"setup_is_admin":null}})", "(setup_is_admin): JSON is not a Bool but Null"},
        {R"({"init":{"setup_is_admin":true,"unlogged_access":null}})", "Auth init : failed to read JSON (unlogged_"},
    };
    Start(kRoot);
    for (const auto& [argument, reason] : cases) {
        SCOPED_TRACE(argument);
        log_.Clear();
        const AuthAnswer answer = Ask(argument);
        EXPECT_EQ(answer.text, kFailure);
        EXPECT_FALSE(answer.changed);
        EXPECT_TRUE(log_.Has(Severity::Error, reason)) << log_.Text();
        // Would return true if the refused command had left something in memory that the file
        // lacks.
        EXPECT_FALSE(store_->OnFileChanged());  // memory and file still agree
    }
    // The one write is the seeding in Start().
    EXPECT_EQ(provider_->WriteCount(), 1);
}

TEST_F(AuthTest, WithoutASetupAccountOnlyInitAndTheGeneralFieldsWork) {
    store_.emplace(CParameters{}, provider_);  // the first command loads it
    EXPECT_EQ(Ask(R"({"get":{"realm":0}})").text, R"({"_auth":{"get":{"realm":"Authentification is required"}}})");
    // These need a setup account, even the mere reading of storage, while the realm above can be
    // read without one.
    for (const char* argument : {R"({"list":0})", R"({"add":{"user":"eve"}})", R"({"get":{"storage":0}})"}) {
        EXPECT_EQ(Ask(argument).text, kFailure);
    }
    EXPECT_TRUE(log_.Has(Severity::Error, "Auth is disabled"));
    // An init without fields is no error; it is answered with an empty object and not with
    // kInitOk.
    EXPECT_EQ(Ask(R"({"init":{}})").text, R"({"_auth":{}})");
    EXPECT_FALSE(Ask(R"({"init":{"setup_is_admin":false}})").changed);

    // One init can bring the account and general fields together. The clear password is stored as
    // a code, equal to kRootCode because user, realm and password are the same.
    const AuthAnswer enabled = Ask(R"({"init":{"setup_account":{"user":"root","secret_clear":"pw"},
                                               "setup_is_admin":true,"unlogged_access":"v"}})");
    EXPECT_EQ(enabled.text, kInitOk);
    EXPECT_TRUE(enabled.changed);
    EXPECT_EQ(StoredText("setup_account.secret"), kRootCode);
    EXPECT_EQ(StoredText("unlogged_access"), "v");
    EXPECT_EQ(Ask(R"({"get":{"setup_is_admin":0}})").text, R"({"_auth":{"get":{"setup_is_admin":true}}})");

    // Null takes the setup account away again, and the commands that need it fail as before.
    EXPECT_EQ(Ask(R"({"init":{"setup_account":null}})").text, kInitOk);
    EXPECT_EQ(Ask(R"({"list":0})").text, kFailure);
}

TEST_F(AuthTest, APasswordReachesNeitherTheAnswerNorTheFileNorTheLog) {
    Start(kRoot);
    // The password comes before the user in this object, so its code can be computed only when
    // both are known: the result is the code of boss, not of root. The answer leaves secret_clear
    // out.
    EXPECT_EQ(Ask(R"({"set":{"setup_account":{"secret_clear":"other","user":"boss","access":"A"}}})").text,
              R"({"_auth":{"set":{"setup_account":{"user":"boss","access":"A"}},"_auth_changed_":true}})");
    EXPECT_EQ(StoredText("setup_account.secret"), kBossCode);

    // A number is refused as a password, and the log names the field but not the value.
    Ask(R"({"init":{"setup_account":{"user":"boss","secret_clear":987654}}})");
    EXPECT_TRUE(log_.Has(Severity::Error, "Auth init : failed to read JSON (secret_clear):"));
    EXPECT_THAT(log_.Text() + File(), Not(testing::ContainsRegex("other|987654")));
}

TEST_F(AuthTest, AChangeThatCannotBeSavedIsAnsweredAsAFailure) {
    // Read-only from the start, so even the seeding cannot be saved. The account still works from
    // memory, and the failure is only logged.
    provider_->SetReadOnly(true);
    Start(kRoot);
    EXPECT_TRUE(log_.Has(Severity::Error, "SaveAuth failed to save auth.json (Read-only file system)"));
    EXPECT_THAT(Ask(R"({"get":{"setup_account":0}})").text, HasSubstr(kRootCode));

    // Unlike the seeding, a change by command counts as failed when it cannot be saved.
    const AuthAnswer answer = Ask(R"({"add":{"user":"ann"}})");
    EXPECT_EQ(answer.text, kFailure);
    EXPECT_FALSE(answer.changed);
}

TEST_F(AuthTest, OnAFullDiskOnlyTheHostsOwnSetupTakesEffect) {
    Start(kRoot);
    // Comes after the start, so the seeded file was still written and only the later changes fail.
    provider_->Fail(Fault::Write);
    EXPECT_EQ(Ask(R"({"set":{"storage":1}})").text, kFailure);
    EXPECT_EQ(Ask(R"({"init":{"unlogged_access":"v"}})").text, kFailure);
    // Both commands were answered as failures, but with different effect: the set is undone and
    // storage is null again, while the value from init stays in memory.
    EXPECT_EQ(Ask(R"({"get":{"storage":0}})").text, R"({"_auth":{"get":{"storage":null}}})");
    EXPECT_EQ(Ask(R"({"get":{"unlogged_access":0}})").text, R"({"_auth":{"get":{"unlogged_access":"v"}}})");
}

}  // namespace
}  // namespace vantik
