/*
 * Sends command texts in JSON to a processor instance through test clients and compares the exact
 * answers, the changed flag and the state read back afterwards. Each test gets an instance of its
 * own from the fixture, but the steps and table rows inside a test share it, so a later row often
 * rests on what an earlier one left behind. Ask hands back the answer text and, on request, the
 * flag, while Get picks out one value by a dotted path. Tests that need a second point of view add
 * another client on the same instance, because the answer to "change" depends on who asks.
 */
#include <gmock/gmock.h>
#include <openssl/evp.h>

#include "api/test_instance.h"
#include "support/log_capture.h"

namespace vantik {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Members are built in the order they are declared and destroyed in reverse. The log capture
// therefore covers the whole life of the instance, and the client never outlives the instance it
// refers to. Keep this order when adding members.
class Commands : public testing::Test {
protected:
    CLogCapture log_{vantik_SetLoggerCallback};
    CTestInstance instance_{{}, MakeParameters({{"SETUP_USER", "setup"}, {"SETUP_SECRET", "secret"}})};
    CTestClient client_{instance_};

    // The flag starts at 2, which is neither answer, so a request that leaves it unwritten counts
    // as no change instead of passing on a stale 1.
    bool Changes(const std::string& request) const {
        uint32_t changed = 2;
        client_.Ask(request, &changed);
        return changed == 1;
    }
};

TEST_F(Commands, RefusalsNameCommandAndReasonAndChangeNothing) {
    // Each row holds the request, the command named in the answer and the message. The name is
    // "_unknown_" where the text yields no command at all. Limits are tested one past the end: 129
    // for 128, 65 for 64, 81 for 80 and 59 for 58. Indexes in messages count from 0, so gate.[1]
    // is the second number, the 0 in [-50,0]. Several "set" rows put a valid value before the bad
    // one, to show that the valid part is dropped too.
    const std::array<std::string, 3> cases[] = {
        {"", "_unknown_", "Bad JSON string"},
        {"{}", "_unknown_", "Bad JSON string"},
        {"[]", "_unknown_", "Bad JSON string"},
        {std::string(200000, '['), "_unknown_", "Bad JSON string"},
        {R"({"G\"ET":null})", "G\"ET", "unknown command"},
        {R"({"save":1})", "save", "needs a string"},
        {R"({"load":null})", "load", "needs a string"},
        {R"({"factoryload":[]})", "factoryload", "needs a string"},
        {R"({"export":{}})", "export", "needs a string"},
        {R"({"exportfactory":1})", "exportfactory", "needs a string"},
        {R"({"delete":["a",1]})", "delete", "needs a string or array of string"},
        {R"({"rename":"a"})", "rename", "needs an object"},
        {R"({"rename":{"preset":"a"}})", "rename", "missing 'name' member"},
        {R"({"rename":{"preset":"a","name":1}})", "rename", "needs a string"},
        {R"({"import":{"content":{}}})", "import", "missing 'preset' member"},
        {R"({"import":{"preset":1,"content":{}}})", "import", "needs a string"},
        {R"({"new":"a"})", "new", "bad format"},
        {R"({"new":{"name":"a"}})", "new", "missing name or factory"},
        {R"({"new":{"name":"a","factory":1}})", "new", "needs a string"},
        {R"({"undo":"1"})", "undo", "value must be a number or null"},
        {R"({"redo":1e300})", "redo", "failed"},
        {R"({"set":{"processorname":"x","vu":{}}})", "set", ""},
        {R"({"set":{"processorname":"x","presetinfo":{"name":1}}})", "set", "needs a string in presetinfo.name"},
        {R"({"set":{"settings":{"gain":{"in":3}},"presetfilters":{"tags":["t"]},"preset":{"agc":{"gate":[-50,0]}}}})",
         "set", "JSON value 0: out of range [-100,-10] in preset.agc.gate.[1]"},
        // Texts that every client receives.
        {Concat(R"({"set":{"processorname":")", std::string(129, 'x'), R"("}})"), "set",
         "JSON value of length 129: out of range[0,128] in processorname"},
        {Concat(R"({"set":{"presetinfo":{"tags":["a",")", std::string(65, 'x'), R"("]}}})"), "set",
         "JSON value of length 65: out of range[0,64] in presetinfo.tags.[1]"},
        {Concat(R"({"set":{"presetfilters":{"newlibrary":[")", std::string(65, 'x'), R"("]}}})"), "set",
         "JSON value of length 65: out of range[0,64] in presetfilters.newlibrary.[0]"},
        // Lists that every client receives.
        {Concat(R"({"set":{"presetinfo":{"tags":[)", Join(std::vector<std::string>(65, R"("t")"), ","), "]}}}"), "set",
         "JSON value of length 65: out of range[0,64] in presetinfo.tags"},
        {Concat(R"({"set":{"presetfilters":{"tags":["a"],"newtags":[)",
                Join(std::vector<std::string>(65, R"("")"), ","), "]}}}"),
         "set", "JSON value of length 65: out of range[0,64] in presetfilters.newtags"},
        {Concat(R"({"import":{"preset":"a","content":{"presetinfo":{"factory_name":"Vexmor - AC","tags":[)",
                Join(std::vector<std::string>(65, R"("t")"), ","), "]}}}}"),
         "import",
         "Failed to import preset: invalid presetinfo data:JSON value of length 65: out of range[0,64] in tags"},
        {Concat(R"({"save":")", std::string(81, 'x'), R"("})"), "save", "JSON value of length 81: out of range[0,80]"},
        {Concat(R"({"rename":{"preset":"Natural","name":")", std::string(81, 'x'), R"("}})"), "rename",
         "JSON value of length 81: out of range[0,80] in name"},
        {Concat(R"({"new":{"factory":"Vexmor - Natural","name":")", std::string(81, 'x'), R"("}})"), "new",
         "JSON value of length 81: out of range[0,80] in name"},
        {Concat(R"({"import":{"content":{},"preset":")", std::string(81, 'x'), R"("}})"), "import",
         "JSON value of length 81: out of range[0,80] in preset"},
        {Concat(R"({"import":{"preset":"a","content":{"presetinfo":{"factory_name":"Vexmor - AC","library":[")",
                std::string(65, 'x'), R"("]}}}})"),
         "import",
         "Failed to import preset: invalid presetinfo data:JSON value of length 65: out of range[0,64] in "
         "library.[0]"},
        {Concat(R"({"new":[)", Join(std::vector<std::string>(59, R"("Vexmor - Natural")"), ","), "]}"), "new",
         "Failed to create preset: can not create more than 58 presets at once"},
        {Concat(R"({"new":{"name":"a","factory":")", Join(std::vector<std::string>(59, "Vexmor - AC"), ":"), R"("}})"),
         "new", "Failed to create preset: can not create more than 58 presets at once"},
    };
    // The full state is read once before the rows and once after them. A difference at the end
    // means that some row left a trace, but not which one.
    const std::string before = client_.Ask(R"({"get":null})");
    for (const auto& [request, command, message] : cases) {
        // Starts at 1 so that the refusal has to write the 0 itself.
        uint32_t changed = 1;
        // The expected text is printed from JSON values, so quotes inside a name, as in G"ET, are
        // escaped the same way as in the answer.
        EXPECT_EQ(client_.Ask(request, &changed),
                  PrintJson(JsonObject("ERROR", JsonObject("command", command, "message", message))));
        EXPECT_EQ(changed, 0u);
    }
    EXPECT_EQ(client_.Ask(R"({"get":null})"), before);
}

TEST_F(Commands, AnswersHaveTheirShapes) {
    // The order of rows matters, as the presets made by one row are still there for the next. A
    // name already in use gets a number, so one row makes Natural(1) and a later one goes on with
    // Natural(2) and Natural(3). A colon joins several factory presets in one string, which is why
    // one entry there yields both AC(1) and Natural(3). The "id" comes back with "get" but not
    // with "new", and deleting a name that does not exist is no error.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"set":null})", R"({"OK":{"command":"set"}})"},
        {"\xEF\xBB\xBF"
         R"({"get":{"settings":{"gain":null}},"id":7})",
         R"({"get":{"settings":{"gain":{"in":0.0,"out":0.0}}},"id":7})"},
        {R"({"new":{"name":"A","factory":"Vexmor - Natural"},"id":7})", R"({"new":{"name":"A"}})"},
        {R"({"new":[]})", R"({"new":[]})"},
        {R"({"new":["Vexmor - Natural",1,"Vexmor - Natural"]})", R"j({"new":["Natural(1)"]})j"},
        // What was made before a failure stays, and the answer names it.
        {R"({"new":["Vexmor - Natural","Vexmor - AC:Vexmor - Natural","nope"]})",
         R"j({"ERROR":{"command":"new","message":"New preset nope: failed to load factory nope",)j"
         R"j("created":["Natural(2)","AC(1)","Natural(3)"]}})j"},
        {R"({"delete":["A","never there"]})", R"({"OK":{"command":"delete"}})"},
        {R"({"change":5})", R"({"change":5})"},
        {R"({"_info":1})",
         R"({"_info":{"product":"TARVEX VANTIK.SK","version":"1.3.6","title":"Vantik.SK","preset_extension":"zarvo",)"
         R"("use_presets":true,"use_undoredo":true,"_modules_":[""],"_modules_infos_":{}}})"},
    };
    for (const auto& [request, answer] : cases) EXPECT_EQ(client_.Ask(request), answer);
}

TEST_F(Commands, TheChangedFlagSaysWhenToSave) {
    // These rows build on each other. The edit gives "undo" its single step, so asking for two
    // fails after changing something, and the flag is still true. After A is renamed to B, loading
    // B works and loading A fails without a change.
    const std::pair<std::string, bool> cases[] = {
        {R"({"get":null})", false},
        {R"({"set":{"preset":{"setup":{"hp_freq":23}}}})", true},
        {R"({"undo":0})", true},
        {R"({"undo":2})", true},  // fails after one step
        {R"({"save":"A"})", true},
        {R"({"rename":{"preset":"A","name":"B"}})", true},
        {R"({"new":["Vexmor - Natural"]})", false},
        {R"({"factoryload":"Vexmor - Natural"})", true},
        {R"({"load":"B"})", true},
        {R"({"load":"A"})", false},
        {R"({"export":"B"})", false},
        {R"({"delete":"Natural"})", false},
        {R"({"set":{"processorname":"x","presetinfo":{"name":"A"}}})", true},  // fails at the load
    };
    for (const auto& [request, changes] : cases) EXPECT_EQ(Changes(request), changes) << request;
    // The last row failed only when it came to load preset A, after the processor name had been
    // taken over. Unlike a request refused for its format, such a failure keeps what was already
    // applied.
    EXPECT_EQ(client_.Get("processorname"), R"("x")");
}

TEST_F(Commands, ChangeTellsEachClientWhatIsNewToIt) {
    const CTestClient other(instance_);
    const std::string change = R"({"change":null})";
    client_.Get("status");  // no other command uses up the full answer
    // The as_const gives both pointers the same type; without it the list would mix const and
    // non-const pointers and its type could not be deduced.
    for (const CTestClient* client : {&std::as_const(client_), &other}) {
        // The first "change" of a client brings everything, here 13 members. The second has
        // nothing to add and answers with the very text of the request.
        EXPECT_EQ(At(Parsed(client->Ask(change)), "change").MemberCount(), 13u);
        EXPECT_EQ(client->Ask(change), change);
    }

    client_.Do(R"({"set":{"settings":{"gain":{"in":3}}}})");
    // The client that made the edit is not told about it; the other one gets just the value that
    // differs.
    EXPECT_EQ(client_.Ask(change), change);
    EXPECT_EQ(other.Ask(change), R"({"change":{"settings":{"gain":{"in":3.0}}}})");

    client_.Do(R"({"_auth":{"add":{"user":"u","secret":"s","access":"v"}}})");
    // A change to the users is reported beside "change", not inside it, and once: the next answer
    // is plain again.
    EXPECT_EQ(other.Ask(change), R"({"change":null,"_auth_changed_":true})");
    EXPECT_EQ(other.Ask(change), change);
}

TEST_F(Commands, AStackThatAClientHasNeverReceivedComesWhole) {
    client_.Do(R"({"set":{"preset":{"setup":{"hp_freq":23}}}})");
    // Both first requests ask for something other than the stacks. They must not make the instance
    // believe that this client already holds them, or it would later send additions to a stack the
    // client does not have.
    for (const char* first : {R"({"change":{"settings":{"gain":null}}})", R"({"change":{"vu":1}})"}) {
        SCOPED_TRACE(first);
        // A new client in each pass, since one that has asked before would no longer count as
        // never served.
        const CTestClient other(instance_);
        other.Ask(first);
        instance_.Process(TwoTones(2 * 48000));  // for points of history, which come one a second
        const Json answer = Parsed(other.Ask(R"({"change":null})"));
        for (const char* stack : {"history.var1.min", "history.var2.avg", "undoredo.undo", "undoredo.redo"}) {
            // A "set" member marks a stack sent whole.
            EXPECT_TRUE(FindMember(At(answer, Concat("change.", stack, ".tarvex_class")), "set")) << stack;
        }
    }
}

TEST_F(Commands, EditsMarkThePresetAndCanBeUndone) {
    // Kept as text, so the undo must bring back every value of the preset, not just the edited
    // one.
    const std::string original = client_.Get("preset");
    client_.Do(R"({"set":{"preset":{"setup":{"hp_freq":23}}}})");
    EXPECT_EQ(client_.Get("status.preset_changed"), "true");
    client_.Do(R"({"undo":null})");
    EXPECT_EQ(client_.Get("preset"), original);
    EXPECT_EQ(client_.Get("status.preset_changed"), "false");
    client_.Do(R"({"redo":1})");
    EXPECT_EQ(client_.Get("preset.setup.hp_freq"), "23.0");
}

TEST_F(Commands, ASetThatSwitchesPresetCanBeUndone) {
    client_.Do(R"({"save":"A"})");
    client_.Do(R"({"save":"B"})");
    // One request both edits a value and switches from B to A. The single undo below has to take
    // back the switch as well.
    client_.Do(R"({"set":{"preset":{"setup":{"hp_freq":23}},"presetinfo":{"name":"A"}}})");
    EXPECT_EQ(client_.Get("presetinfo.name"), R"("A")");
    client_.Do(R"({"undo":null})");
    EXPECT_EQ(client_.Get("presetinfo.name"), R"("B")");
    // There is no preset C, so the load fails; just the end of the message, which names the
    // member, is compared.
    EXPECT_THAT(client_.Ask(R"({"set":{"presetinfo":{"name":"C"}}})"), EndsWith(R"( in presetinfo.name"}})"));
}

TEST_F(Commands, AnUndoBackToADeletedPresetChangesNothing) {
    client_.Do(R"({"save":"A"})");
    client_.Do(R"({"set":{"preset":{"setup":{"hp_freq":23}}}})");
    client_.Do(R"({"save":"B"})");
    // The step recorded here leads from A back to B. Deleting B next leaves that step without its
    // target.
    client_.Do(R"({"set":{"preset":{"setup":{"hp_freq":24}},"presetinfo":{"name":"A"}}})");
    client_.Do(R"({"delete":"B"})");

    // Read after the deletion, so the comparison covers the failed undo alone and would show a
    // preset restored halfway.
    const std::string before = client_.Get("preset");
    EXPECT_THAT(client_.Ask(R"({"undo":null})"), StartsWith(R"({"ERROR")"));
    EXPECT_EQ(client_.Get("preset"), before);
}

TEST_F(Commands, UndoStepsThatGoRoundInACircleComeToAnEnd) {
    client_.Do(R"({"set":{"preset":{"setup":{"hp_freq":23}},"presetinfo":{"name":"Natural"}}})");
    client_.Do(R"({"save":null})");  // the file now holds a step that loads the file
    uint32_t changed = 0;
    // Each undo loads the file, which brings the same step back, so the steps never run out by
    // themselves. With a count as large as 1e300 the request has to be stopped with an error, or
    // this call would not return.
    EXPECT_THAT(client_.Ask(R"({"undo":1e300})", &changed), StartsWith(R"({"ERROR")"));
    // Steps were taken before the stop, so the flag is set despite the error.
    EXPECT_EQ(changed, 1u);
}

TEST_F(Commands, ImagesDecodeToTheirFormats) {
    const auto decoded = [&](const std::string& command) {
        const std::string text(StringOf(At(Parsed(client_.Ask("{\"" + command + "\":null}")), command)));
        // Base64 turns four characters into three bytes, so a buffer as long as the text is large
        // enough. The unused end stays zero, which does not disturb the checks below.
        std::string bytes(text.size(), '\0');
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return a string. EVP_DecodeBlock gives -1 for text it cannot decode.
        EXPECT_GT(EVP_DecodeBlock(reinterpret_cast<uint8_t*>(bytes.data()),
                                  reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size())),
                  0);
        return bytes;
    };
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes in the pattern; a plain literal would end at the first
    // one. The width is stored high byte first, so D8 is 216 and 19 is 25.
    EXPECT_THAT(decoded("_image"), HasSubstr("IHDR\0\0\0\xD8\0\0\0\x19\x08\x06"s)) << "216 x 25 with alpha";
    EXPECT_THAT(decoded("_ico"), StartsWith("\0\0\1\0\5\0"s)) << "five icons";
}

TEST_F(Commands, ABrokenRequestIsLoggedUnlessItMayHoldASecret) {
    // The severity is set without naming an instance, so it is put back after the two requests.
    vantik_SetLogSeverity(VANTIK_LOG_DEBUG);
    // Both texts break off inside a string and cannot be parsed. Whether they may be logged has to
    // be decided from the raw text.
    client_.Ask(R"({"load":"Rock)");
    client_.Ask(R"({"_auth":{"add":{"secret_clear":"hunter2")");
    vantik_SetLogSeverity(VANTIK_LOG_INFO);
    EXPECT_THAT(log_.Text(), HasSubstr(R"(  message was: {"load":"Rock)"));
    EXPECT_THAT(log_.Text(), Not(HasSubstr("hunter2")));
}

}  // namespace
}  // namespace vantik
