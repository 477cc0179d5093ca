/*
 * Drives CUndoRedo against the model of the storage fixture and checks when changes become steps,
 * merge, or are refused. The fixture passes itself as the target, so the Replay that applies a new
 * change in Set is also the one offered for replayed steps. Time comes from a member that Set
 * moves forward, so time limits are tested without waiting.
 */
#include "storage/undo_redo.h"

#include "storage/storage_fixture.h"

namespace vantik {
namespace {

using namespace std::chrono_literals;

/// Stands in for the controller: a `set` may also name a preset to put on air.
struct UndoRedo : StorageTest, CUndoTarget {
    UndoRedo() {
        StartWithTwoPresets();
        // The steps live in the model, not in this object, so tests can count them or push one by
        // hand.
        steps.emplace("preset", Model().undoredo, *this, [this] { return now; });
    }

    JsonResult ReadValues(Json& shape) override { return ModelToJSON(shape, Model(), JSONFLAG_FILTER); }

    // The preset is loaded only once the values have been applied; if that fails, its result is
    // returned and no preset is loaded.
    JsonResult Replay(const Json& action) override {
        const JsonResult result = ModelFromJSON(action, Model(), JSONFLAG_TAGSONLY);
        const Json* info = FindMember(action, "presetinfo");
        return result && info ? Presets().Load(*FindString(*info, "name")) : result;
    }

    void Set(std::string_view text, std::chrono::milliseconds after = 10s) {
        now += after;
        const Json request = Parsed(text);
        // Must come before Replay, while the model still holds the old values that an undo has to
        // bring back.
        const Json undoValue = steps->GetValueForUndo(request);
        ASSERT_TRUE(Replay(request));
        steps->Submit(undoValue, request);
    }

    void SetDrive(int drive, std::chrono::milliseconds after = 10s) {
        Set(Concat(R"({"preset": {"limiter": {"drive": )", std::to_string(drive), "}}}"), after);
    }

    float Drive() { return Model().preset.limiter.drive; }
    std::size_t UndoSteps() { return Model().undoredo.undo.size(); }

    CUndoRedo::TimePoint now;
    std::optional<CUndoRedo> steps;
};

TEST_F(UndoRedo, StepsGoBackAndForthUntilANewChangeEndsTheWayForward) {
    SetDrive(2);
    SetDrive(3);
    EXPECT_TRUE(steps->Undo() && Drive() == 2);
    EXPECT_TRUE(steps->Undo() && Drive() == 1);
    EXPECT_FALSE(steps->Undo());
    EXPECT_TRUE(steps->Redo() && Drive() == 2);
    // The step to 3 could still be redone here; this change drops it.
    SetDrive(4);
    EXPECT_FALSE(steps->Redo());
    EXPECT_TRUE(steps->Undo() && Drive() == 2);
}

TEST_F(UndoRedo, ADragMakesOneStepEveryFiveSeconds) {
    SetDrive(2);
    SetDrive(3, 3s);
    // The clock reads 10 s, 13 s and 14.999 s, so this is still within five seconds of the step's
    // first change. The next comes at exactly 15 s and opens a new step.
    SetDrive(4, 1999ms);
    EXPECT_EQ(UndoSteps(), 1u);
    SetDrive(5, 1ms);
    // Another member is never merged into the drag, even 1 ms later.
    Set(R"({"preset": {"limiter": {"overdrive": 1}}})", 1ms);
    EXPECT_EQ(UndoSteps(), 3u);
    EXPECT_TRUE(steps->Undo() && steps->Undo() && Drive() == 4);
    EXPECT_TRUE(steps->Undo() && Drive() == 1);
}

TEST_F(UndoRedo, SwitchingAFlagBackIsMergedAndSwitchingItAgainIsNot) {
    // The changes are one second apart, so it is not time that opens the second step.
    for (const auto& [on, count] : {std::pair{"true", 1u}, {"false", 1u}, {"true", 2u}}) {
        Set(Concat(R"({"preset": {"bassclip": {"on": )", on, "}}}"), 1s);
        EXPECT_EQ(UndoSteps(), count);
    }
}

TEST_F(UndoRedo, SettingsAreRecordedOnlyAlongWithThePreset) {
    Set(R"({"settings": {"gain": {"in": -3}}, "preset": null})");
    EXPECT_EQ(UndoSteps(), 0u);
    Set(R"({"settings": {"gain": {"in": -6}}, "preset": {"limiter": {"drive": 2}}})");
    EXPECT_TRUE(steps->Undo() && Drive() == 1);
    // Not -6: the settings were recorded along with the preset.
    EXPECT_EQ(Model().settings.gain.in, -3);
}

TEST_F(UndoRedo, AStepThatSwitchesPresetLeavesThatPresetsStepsAlone) {
    SetDrive(3);
    ASSERT_TRUE(Presets().Save());
    Set(R"({"preset": {"limiter": {"drive": 4}}, "presetinfo": {"name": "B"}})");

    ASSERT_TRUE(steps->Undo());
    EXPECT_EQ(Model().presetinfo.name, "A");
    EXPECT_TRUE(steps->Undo() && Drive() == 1);
}

TEST_F(UndoRedo, ARefusedStepFailsAndDoesNotBarTheOlderOnes) {
    SetDrive(2);
    // Pushed past Submit, a string where a number belongs, so that the refused step lies above a
    // good one.
    Model().undoredo.undo.Push({Date::Now(), Parsed(R"({"preset": {"limiter": {"drive": "loud"}}})")});
    EXPECT_FALSE(steps->Undo());
    EXPECT_FALSE(Model().undoredo.HasRedo());
    EXPECT_TRUE(steps->Undo() && Drive() == 1);
}

TEST_F(UndoRedo, AStepHoldsOnlyPlacesOfTheModel) {
    std::string nested = "1";
    for (int depth = 0; depth < kMaxJsonDepth - 3; ++depth) nested = Concat(R"({"x":)", nested, "}");
    Set(Concat(R"({"preset": {"limiter": {"drive": 2, "drive": 3}, "unknown": )", nested, "}}"));
    // Names no place in the model, so there is nothing to put back and no step.
    Set(R"({"preset": {"unknown": 1}})");
    ASSERT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(PrintJson(Model().undoredo.undo.Top().action), R"({"preset":{"limiter":{"drive":1.0}}})");
    ASSERT_TRUE(Presets().SaveState());

    const int writes = storage->WriteCount();
    EXPECT_TRUE(Start());
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_TRUE(Presets().SaveState());
    // The state read back equals the saved one, so saving again writes nothing.
    EXPECT_EQ(storage->WriteCount(), writes);
}

}  // namespace
}  // namespace vantik
