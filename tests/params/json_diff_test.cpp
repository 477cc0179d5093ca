/*
 * Checks the JSON differences that keep a client in step with the model. A writer compares the
 * model with `reference`, the record of what the client has, fills the request in place and brings
 * the reference up to date for what it delivered. So a second call shows what is still due, and
 * many tests ask twice for that reason. The last tests cover stacks, which travel as steps or
 * whole, and a mirror that applies the answers as a client would.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "params/model_json.h"
#include "random_editor.h"
#include "support/json_helpers.h"

namespace vantik {
namespace {

/// A model, and a client that has been sent all of it.
class JsonDiff : public testing::Test {
protected:
    std::string Change(std::string_view request = "null") { return Ask(ModelDiffToJSON, request); }
    std::string FirstChange(std::string_view request) { return Ask(ModelFullDiffToJSON, request); }

    ParameterModel model;
    ParameterModel reference;
    std::string failure;

private:
    // `target` goes in as the request and comes out as the answer. `failure` is replaced on each
    // call, so it tells of the latest one only.
    std::string Ask(decltype(ModelDiffToJSON) writer, std::string_view request) {
        Json target = Parsed(request);
        failure = writer(target, model, reference, JSONFLAG_FILTER).FormatMessage();
        return PrintJson(target);
    }
};

TEST_F(JsonDiff, SendsEachPublicChangeOnce) {
    model.preset.agc.attack[1] = 2;
    model.preset.agc.threshold[0] = -1;
    // Negative zero equals the zero in the reference, so this is no change and the answer leaves
    // it out.
    model.settings.gain.in = -0.0f;
    model.vu.limiter.gain.pk = -INFINITY;
    model.history.var1.maxsize = 1;
    // A changed array is sent whole, though only its second entry differs, and minus infinity,
    // which JSON cannot express, becomes a large negative number.
    EXPECT_EQ(Change(), R"({"preset":{"agc":{"attack":[1.0,2.0]}},"vu":{"limiter":{"gain":{"pk":-9999899648.0}}}})");
    EXPECT_EQ(Change(), "null");

    Json stored;
    // The filtered answers left out the threshold and did not mark it as delivered, so a
    // difference with hidden members still finds it.
    EXPECT_TRUE(DiffToJSON(stored, model.preset, reference.preset, JSONFLAG_HIDDEN).ok);
    EXPECT_EQ(PrintJson(stored), R"({"agc":{"threshold":[-1.0,-55.0]}})");
}

TEST_F(JsonDiff, SendsNanEveryTime) {
    model.vu.r128.gain = NAN;
    Change();
    // NaN never equals itself, so it still differs from the reference after having been sent.
    EXPECT_EQ(Change(), R"({"vu":{"r128":{"gain":888880000.0}}})");
}

TEST_F(JsonDiff, ComparesOnlyWhatTheRequestNames) {
    model.settings.gain.in = 1;
    model.settings.delay.on = true;
    EXPECT_EQ(Change(R"({"settings":{}})"), "null");
    EXPECT_EQ(Change(R"({"preset":{"agc":{"on":null,"freq":{}}},"presetlist":null})"), "null");
    // Where nothing is due, a value other than null in the request is left as it stands, as is a
    // member that the model does not know.
    EXPECT_EQ(Change(R"({"preset":{"agc":{"on":"kept"}},"foo":1})"), R"({"preset":{"agc":{"on":"kept"}},"foo":1})");
    EXPECT_EQ(Change(R"({"processorname":null,"foo":1,"settings":{"gain":{"in":"replaced"}}})"),
              R"({"settings":{"gain":{"in":1.0}},"foo":1})");
    // The answers above did not name the delay, so its change is still waiting, while the gain has
    // been delivered.
    EXPECT_EQ(Change(), R"({"settings":{"delay":{"on":true}}})");
}

TEST_F(JsonDiff, AFailingMemberIsEchoedAndStaysDue) {
    model.processorname = "Studio";
    model.settings.general.operate = false;
    model.status.preset_changed = true;
    // `processorname` comes before the failing member and is delivered. `settings` is echoed
    // whole, including its valid `general`, and `status` behind it is not filled in either.
    EXPECT_EQ(Change(R"({"processorname":null,"settings":{"general":null,"delay":[]},"status":null})"),
              R"({"processorname":"Studio","settings":{"general":null,"delay":[]},"status":null})");
    EXPECT_EQ(failure, "Invalid JSON syntax: waiting for an object but has Array ([]) in settings.delay");
    // Only the members that were echoed come now; the name is not repeated.
    EXPECT_EQ(Change(), R"({"settings":{"general":{"operate":false}},"status":{"preset_changed":true}})");
}

TEST_F(JsonDiff, AWholeStackThatIsDueReplacesWhatTheRequestHolds) {
    model.history.var1.min.Clear();
    model.history.var1.min.Push(-23.5);
    const char* const request = R"({"history":{"var1":{"min":{}}}})";
    const char* const whole = R"({"history":{"var1":{"min":{"tarvex_class":{"name":"stack","set":[-23.5]}}}}})";
    // The first answer puts the whole stack in place of the empty object. After that the reference
    // has it, so one more entry travels as a push.
    EXPECT_EQ(FirstChange(request), whole);
    model.history.var1.min.Push(-20);
    EXPECT_EQ(Change(request), R"({"history":{"var1":{"min":{"tarvex_class":{"name":"stack","push":[-20.0]}}}}})");
}

TEST_F(JsonDiff, TheUndoFlagsAreSentOnceWhetherOrNotTheirStacksAre) {
    const char* const flagOnly = R"({"undoredo":{"has_undo":null}})";
    model.undoredo.undo.Push({});
    EXPECT_EQ(Change(flagOnly), R"({"undoredo":{"has_undo":true}})");
    EXPECT_EQ(Change(flagOnly), "null");
    model.undoredo.undo.Pop();
    // The undo stack itself was never asked for. After the pop it is as the reference has it, so
    // only the flag is reported.
    EXPECT_EQ(Change(flagOnly), R"({"undoredo":{"has_undo":false}})");

    model.undoredo.redo.Push({});
    // Delivers the redo stack without its flag, which must then still be due on its own.
    Change(R"({"undoredo":{"redo":null}})");
    EXPECT_EQ(Change(), R"({"undoredo":{"has_redo":true}})");
}

TEST_F(JsonDiff, AFirstAnswerHoldsAllThatIsAskedForAndLeavesTheRestDue) {
    model.presetinfo.create = model.presetinfo.modify = model.presetinfo.onair = Date::FromTime(1'700'000'000);
    // The name equals the one in a fresh reference, yet it is sent: a first answer does not leave
    // out what looks unchanged.
    EXPECT_EQ(FirstChange(R"({"processorname":null})"), R"({"processorname":"My Processor Name"})");

    const Json whole = AsJSON(model);
    const Json rest = Parsed(Change());
    EXPECT_EQ(FindMember(rest, "processorname"), nullptr);
    for (const char* key : {"settings", "preset", "vu", "saved", "factory", "presetinfo", "undoredo",
                            "history.var1.min", "status", "presetlist", "factorylist", "presetfilters"}) {
        EXPECT_EQ(PrintJson(At(rest, key)), PrintJson(At(whole, key)));
    }
    EXPECT_EQ(Change(), "null");
}

TEST_F(JsonDiff, AFirstAnswerThatFailsLeavesEverythingDue) {
    // The error in `vu` keeps even the valid name from being delivered, so the next ordinary
    // answer still has to bring it.
    EXPECT_EQ(FirstChange(R"({"processorname":null,"vu":1})"), R"({"processorname":null,"vu":1})");
    EXPECT_EQ(failure, "Invalid JSON syntax: waiting for an object but has Number (1) in vu");
    EXPECT_EQ(Change(R"({"processorname":null})"), R"({"processorname":"My Processor Name"})");
}

TEST_F(JsonDiff, AStackThatTheClientHasNeverReceivedComesWhole) {
    // One request that succeeds without naming the stack and one that fails. Neither gives the
    // client the stack.
    const char* const firstRequests[] = {R"({"settings":{"gain":null}})", R"({"processorname":null,"vu":1})"};
    for (const char* first : firstRequests) {
        SCOPED_TRACE(first);
        model = {};
        reference = {};
        model.history.var1.min.Clear();  // as the live model's curves are when it first fills them
        FirstChange(first);
        // An empty stack must still arrive as an empty set, or the client would not learn that it
        // is empty.
        EXPECT_EQ(PrintJson(At(Parsed(Change()), "history.var1.min")), R"({"tarvex_class":{"name":"stack","set":[]}})");

        // A new client of the same model. The entry pushed after its first answer must come in a
        // set, as it has no stack to push onto.
        reference = {};
        FirstChange(first);
        model.history.var1.min.Push(-20);
        EXPECT_EQ(PrintJson(At(Parsed(Change()), "history.var1.min")),
                  R"({"tarvex_class":{"name":"stack","set":[-20.0]}})");
    }
}

TEST(JsonStackDiff, SendsStepsUntilTheCopyIsAWholeDepthBehind) {
    json_stack<int, 4> stack;
    json_stack<int, 4> copy;
    const auto pushAndDiff = [&](std::initializer_list<int> entries) {
        for (const int entry : entries) stack.Push(entry);
        Json target;
        DiffToJSON(target, stack, copy);
        return PrintJson(target.IsNull() ? target : At(target, "tarvex_class"));
    };
    EXPECT_EQ(pushAndDiff({1, 2, 3}), R"({"name":"stack","push":[1,2,3]})");
    // The depth is 4, so five entries push out the 1: the copy 1,2,3 loses its first and gains 4
    // and 5.
    EXPECT_EQ(pushAndDiff({4, 5}), R"({"name":"stack","prune":1,"push":[4,5]})");
    stack.Pop();
    // Popping the 5 and pushing another leaves the same entries, so there is nothing to send.
    EXPECT_EQ(pushAndDiff({5}), "null");
    stack.Pop();
    // From 2,3,4,5 to 3,4,6,7: one entry leaves at the front, one at the back, and two are added.
    EXPECT_EQ(pushAndDiff({6, 7}), R"({"name":"stack","prune":1,"pop":1,"push":[6,7]})");
    stack.Pop();
    EXPECT_EQ(pushAndDiff({}), R"({"name":"stack","pop":1})");
    // Four new entries fill the whole depth and nothing of the copy remains to build on.
    EXPECT_EQ(pushAndDiff({1, 2, 3, 4}), R"({"name":"stack","set":[1,2,3,4]})");
    copy.Push(9);
    // The copy has changed on its own and lost its 1 at the front, which no push could restore.
    EXPECT_EQ(pushAndDiff({}), R"({"name":"stack","set":[1,2,3,4]})");
}

void ApplySteps(Json& entries, const Json& steps) {
    // Prune and pop count the entries as they were, so both must come before the push. With prune
    // 1, pop 1 and push 6,7 the entries 2,3,4,5 become 3,4,6,7.
    if (const Json* prune = FindMember(steps, "prune"))
        entries.Erase(entries.Begin(), entries.Begin() + prune->GetInt());
    if (const Json* pop = FindMember(steps, "pop")) entries.Erase(entries.End() - pop->GetInt(), entries.End());
    if (const Json* push = FindMember(steps, "push")) {
        for (const Json& entry : push->GetArray()) PushBack(entries, CopyJson(entry));
    }
}

/// What a client does with an answer.
void Apply(Json& mirror, const Json& difference) {
    // Plain values and arrays replace what is there. Objects are followed member by member, which
    // also handles a stack sent as a set; one sent as steps changes the set that the mirror
    // already holds.
    if (!difference.IsObject()) {
        mirror = CopyJson(difference);
    } else if (FindString(difference, "name") == "stack" && !FindMember(difference, "set")) {
        ApplySteps(mirror["set"], difference);
    } else {
        for (const auto& member : difference.GetObject()) Apply(mirror[member.name], member.value);
    }
}

TEST_F(JsonDiff, AClientThatAppliesEveryAnswerMirrorsTheModel) {
    CRandomEditor editor(2);
    editor.Edit(model, 0.5);
    Json mirror = Parsed(FirstChange("null"));
    const auto follow = [&](const char* request) {
        const Json answer = Parsed(Change(request));
        // A null answer means no change and would wipe the mirror if applied. What a failed
        // request asked for stays due, so a later answer brings it.
        if (failure.empty() && !answer.IsNull()) Apply(mirror, answer);
    };

    const char* const partialRequests[] = {
        R"({"vu":null,"preset":{"agc":null,"limiter":{"release":null}}})",
        R"({"undoredo":null,"history":{"var2":{"avg":{}}}})",
        R"({"undoredo":{"undo":null,"has_redo":null}})",
        R"({"history":{"var1":null,"var2":"malformed"}})",
    };
    for (int round = 0; round < 400; ++round) {
        editor.Edit(model, 0.02);
        follow(partialRequests[editor.Below(std::size(partialRequests))]);
        // Skipping the full answer in some rounds lets the effects of several partial ones pile up
        // before the comparison.
        if (editor.Below(3) == 0) continue;

        follow("null");
        ASSERT_EQ(PrintJson(mirror), PrintJson(AsJSON(model))) << "round " << round;
        ASSERT_EQ(Change(), "null");
    }
}

}  // namespace
}  // namespace vantik
