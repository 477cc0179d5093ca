#include <gtest/gtest.h>

#include "params/model_json.h"
#include "random_editor.h"
#include "support/json_helpers.h"
#include "support/log_capture.h"

namespace vantik {
namespace {

constexpr JsonFlags kClient = JSONFLAG_TAGSONLY | JSONFLAG_SENT;
constexpr JsonFlags kStored = JSONFLAG_HIDDEN;

struct Refusal {
    const char* json;
    const char* message;
};

TEST(JsonRead, RefusesABadRequestWithItsReasonAndPlace) {
    const Refusal refusals[] = {
        {R"([1,2])", " JSON is not an object but Array ([1,2])"},
        {R"({"preset":{"agc":3.5}})", " JSON is not an object but Number (3.5) in preset.agc"},
        {R"({"processorname":true})", " JSON is not a String but True (true) in processorname"},
        {R"({"settings":{"general":{"operate":0}}})", " JSON is not a Bool but Number (0) in settings.general.operate"},
        {R"({"settings":{"gain":{"in":"1"}}})", R"( JSON is not a Number but String ("1") in settings.gain.in)"},
        {R"({"settings":{"gain":{"in":40}}})", "JSON value 40: out of range [-30,30] in settings.gain.in"},
        {R"({"settings":{"gain":{"in":-1e6}}})", "JSON value -1e+06: out of range [-30,30] in settings.gain.in"},
        {R"({"settings":{"gain":{"in":1e300}}})", "JSON value inf: out of range [-30,30] in settings.gain.in"},
        {R"({"preset":{"setup":{"changespeed":0.05}}})",
         "JSON value 0.05: out of range [0.1,4] in preset.setup.changespeed"},
        {R"({"settings":{"monodetect":{"count":4}}})", "JSON value 4: out of range[5,30] in settings.monodetect.count"},
        {R"({"settings":{"monodetect":{"count":30.0}}})",
         " JSON is not a Int but Number (30.0) in settings.monodetect.count"},
        {R"({"settings":{"r128":{"vutype":2}}})", " JSON is not a String but Number (2) in settings.r128.vutype"},
        {R"({"settings":{"r128":{"vutype":"Short"}}})", " in settings.r128.vutype"},
        {R"({"preset":{"agc":{"gate":-70}}})", "JSON is not an array but Number (-70) in preset.agc.gate"},
        {R"({"preset":{"agc":{"gate":[-70,-70,-70]}}})", "JSON array has 3 elements instead of 2 in preset.agc.gate"},
        {R"({"preset":{"agc":{"gate":[-70,0]}}})", "JSON value 0: out of range [-100,-10] in preset.agc.gate.[1]"},
        {R"({"preset":{"parameq":{"eq_on":[true,null,true,true]}}})",
         " JSON is not a Bool but Null (null) in preset.parameq.eq_on.[1]"},
        {R"({"presetfilters":{"tags":{}}})", "JSON is not an array but Object ({}) in presetfilters.tags"},
        {R"({"presetinfo":{"tags":["a",false]}})", " JSON is not a String but False (false) in presetinfo.tags.[1]"},
        {R"({"preset":1,"presetfilters":2})", " JSON is not an object but Number (2) in presetfilters"},
        {R"({"vu":{},"preset":1})", " JSON is not an object but Number (1) in preset"},
        {R"({"status":null})", ""},
    };
    for (const auto& [json, message] : refusals) {
        ParameterModel model;
        const JsonResult result = ModelFromJSON(Parsed(json), model, kClient);
        EXPECT_FALSE(result.ok) << json;
        EXPECT_EQ(result.FormatMessage(), message);
    }
}

TEST(JsonRead, PassesOverWhatAClientMayNotSet) {
    for (const char* json : {
             R"(null)",
             R"({"setings":1,"settings":{"general":{"Operate":false},"gain":null,"delay":{"on":null}}})",
             R"({"settings":{"gain":{"in":0,"in":99}}})",
             R"({"settings":{"monodetect":{"panmax":7}}})",
             R"({"preset":{"in":1,"setup":{"preset_mode":"nonsense"},"agcwide":{"nbperiod":9,"freq":1}}})",
             R"({"presetinfo":{"name":"Other","library":["a"],"create":1}})",
         }) {
        ParameterModel model;
        EXPECT_TRUE(ModelFromJSON(Parsed(json), model, kClient).ok) << json;
        EXPECT_TRUE(model == ParameterModel{}) << json;
    }
}

TEST(JsonRead, KeepsWhatItReadBeforeAFailureAndReadsNothingAfterIt) {
    ParameterModel model;
    const Json request = Parsed(R"({"presetinfo":{"tags":["late"]},"processorname":"Early\u0000cut",
                                    "preset":{"agc":{"drive":[1,1],"gate":[-20,0],"on":false}}})");
    EXPECT_FALSE(ModelFromJSON(request, model, kClient).ok);

    ParameterModel expected;
    expected.processorname = "Early";
    expected.preset.agc.on = false;
    expected.preset.agc.gate = {-20, -70};
    EXPECT_TRUE(model == expected);
}

TEST(JsonRead, LooksForAMemberOnlyInAnObject) {
    bool flag = false;
    EXPECT_TRUE(FromJSONMember(Json(), "on", flag).ok);
    EXPECT_EQ(FromJSONMember(Parsed("5"), "on", flag).FormatMessage(),
              "Invalid JSON syntax: waiting for an object but has Number (5)");
}

template <class T>
std::optional<T> ReadEnum(std::string_view text) {
    T value{};
    return FromJSON(MakeJson(text), value) ? std::optional(value) : std::nullopt;
}

TEST(JsonRead, MatchesAnEnumerationByNameOrByTheOnlyIdThatBeginsTheText) {
    EXPECT_EQ(ReadEnum<Bs1770VuType>("long-term"), Bs1770VuType::LongTerm);
    EXPECT_EQ(ReadEnum<Bs1770VuType>("SHORTTERM"), Bs1770VuType::ShortTerm);
    EXPECT_EQ(ReadEnum<PresetMode>("tz ii/tz iv"), PresetMode::Tz2);
    EXPECT_EQ(ReadEnum<HistoryUnit>("minutes"), HistoryUnit::Minute);
    EXPECT_EQ(ReadEnum<LimRelease>("FastLow"), LimRelease::MediumFastPlus);
    EXPECT_EQ(ReadEnum<LimRelease>("Faster"), LimRelease::SuperFast);
    EXPECT_EQ(ReadEnum<LimHilbertFilter>("hilb_20011"), LimHilbertFilter::Taps2001);

    const CLogCapture log;
    EXPECT_EQ(ReadEnum<HistoryUnit>("Min"), std::nullopt);
    EXPECT_EQ(ReadEnum<LimHilbertFilter>("20010"), std::nullopt);
    EXPECT_EQ(ReadEnum<HilbertWindow>(""), std::nullopt);
    EXPECT_EQ(ReadEnum<LimRelease>("FastLowest"), std::nullopt);
    EXPECT_TRUE(log.Has(Severity::Warn, "Failed to convert 'FastLowest' to enum lim_release"));
}

TEST(JsonRead, TakesTwoFormsOfDateAndOnlyLogsOthers) {
    const CLogCapture log;
    const auto read = [](std::string_view text) {
        Date date = Date::Now();
        EXPECT_TRUE(FromJSON(MakeJson(text), date).ok);
        return date;
    };
    const Date expected = Date::FromTime(1'714'558'830);
    EXPECT_EQ(read("2024-05-01T10:20:30Z"), expected);
    EXPECT_EQ(read("2024-05-01 10:20:30"), expected);
    EXPECT_EQ(read("2024-05-01 10:20:30 or so"), expected);
    EXPECT_EQ(log.Text(), "");

    EXPECT_EQ(read("2024-05-01T10:20:30"), expected);
    EXPECT_TRUE(log.Has(Severity::Warn, "Failed to parse date '2024-05-01T10:20:30' failed:1 eof:0"));
    EXPECT_EQ(read("2024-05-01").ToText(), "2024-05-01T00:00:00Z");
    EXPECT_TRUE(log.Has(Severity::Warn, "Failed to parse date '2024-05-01' failed:1 eof:1"));
    EXPECT_FALSE(read("May 1st").IsSet());
}

TEST(JsonRead, RefusesAnythingButAWholeStack) {
    const Refusal refusals[] = {
        {R"({"undo":"stack"})", "JSON stack needs a tarvex_class member object in undo"},
        {R"({"undo":{"tarvex_class":[]}})", "JSON stack needs a tarvex_class member object in undo"},
        {R"({"undo":{"tarvex_class":{"name":"Stack","set":[]}}})",
         "JSON stack needs a tarvex_class.name=='stack' in undo"},
        {R"({"redo":{"tarvex_class":{"name":"stack","pop":1}}})", "JSON stack needs a 'set' in redo"},
        {R"({"redo":[{},{"time":1}]})", " JSON is not a String but Number (1) in redo.[1].time"},
    };
    for (const auto& [json, message] : refusals) {
        json_undoredo record;
        record.undo.Push({});
        EXPECT_EQ(FromJSON(Parsed(json), record).FormatMessage(), message);
        EXPECT_TRUE(record.HasUndo());
    }
}

TEST(JsonRead, KeepsTheNewestEntriesOfAnOverlongStackFromAnOlderFile) {
    Json entries = JsonArray();
    for (int i = 0; i <= 30; ++i) PushBack(entries, JsonObject("action", i));
    json_undoredo record;
    record.undo.Push({});

    ASSERT_TRUE(FromJSON(JsonObject("undo", std::move(entries), "has_redo", true), record).ok);
    ASSERT_EQ(record.undo.size(), 30u);
    EXPECT_EQ(record.undo[0].action.GetInt(), 1);
    EXPECT_EQ(record.undo.Top().action.GetInt(), 30);
    EXPECT_FALSE(record.HasRedo());
}

TEST(JsonRead, ReadsBackEveryRecordThatWasWritten) {
    CRandomEditor editor(1);
    ParameterModel written;  // The first round is that of the defaults.
    for (int round = 0; round < 30; ++round) {
        ParameterModel read;
        const JsonResult result = FromJSON(Parsed(PrintJson(AsJSON(written, kStored))), read, kStored);
        ASSERT_TRUE(result.ok) << result.FormatMessage();
        ASSERT_TRUE(read == written) << "round " << round;
        editor.Edit(written, 1);
    }
}

}  // namespace
}  // namespace vantik
