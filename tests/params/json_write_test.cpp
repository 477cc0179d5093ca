#include <gtest/gtest.h>

#include <limits>

#include "params/model_json.h"
#include "support/json_helpers.h"

namespace vantik {
namespace {

std::string Keys(const Json& object) {
    std::string keys;
    for (const auto& member : object.GetObject()) keys += Concat(keys.empty() ? "" : " ", StringOf(member.name));
    return keys;
}

std::string MemberCounts(const Json& objects) {
    std::string counts;
    for (const auto& member : objects.GetObject()) {
        counts +=
            Concat(counts.empty() ? "" : " ", StringOf(member.name), ":", std::to_string(member.value.MemberCount()));
    }
    return counts;
}

TEST(JsonWrite, ShowsClientsThePublicMembersInTheirFixedOrder) {
    const Json model = AsJSON(ParameterModel{});
    EXPECT_EQ(Keys(model),
              "processorname settings preset vu saved factory presetinfo undoredo history status presetlist "
              "factorylist presetfilters");
    EXPECT_EQ(MemberCounts(At(model, "preset")),
              "setup:28 agc:13 agcwide:10 tonefx:9 stereofx:5 bandexp:18 bandprocess:25 bandlook:8 bandlim:10 "
              "parameq:5 bassclip:3 limiter:9 r128:2");
    EXPECT_EQ(MemberCounts(At(model, "vu")),
              "setup:8 in:5 agc:10 agcwide:9 tonefx:3 stereofx:3 bandexp:2 bandprocess:11 bandlook:5 bandlim:3 "
              "bassclip:1 limiter:2 out:1 r128:6 settings:2");
    EXPECT_EQ(Keys(At(model, "preset.agc")),
              "on freq gate_on gate drive_on drive attack release sustain fidelity_on fidelity voicethres peak_mode");
    EXPECT_EQ(Keys(At(model, "history.var2")), "var unit maxsize min max avg cur_min cur_max cur_avg");
    EXPECT_EQ(Keys(At(model, "undoredo")), "undo redo has_undo has_redo");
    EXPECT_EQ(PrintJson(At(model, "vu.out")), R"({"vu":{"hold":[0.0,0.0],"pk":[0.0,0.0],"vu":[0.0,0.0]}})");
}

TEST(JsonWrite, GivesStorageTheExpertMembersAndNoRunTimeData) {
    ParameterModel model;
    model.presetinfo.modify = model.presetinfo.onair = Date::FromTime(1'709'647'629);
    const Json stored = AsJSON(model, JSONFLAG_HIDDEN | JSONFLAG_PERSIST);
    EXPECT_EQ(MemberCounts(At(stored, "preset")),
              "setup:29 agc:34 agcwide:30 tonefx:18 stereofx:14 bandexp:22 bandprocess:37 bandlook:16 bandlim:14 "
              "parameq:5 bassclip:7 limiter:23 r128:4");
    EXPECT_EQ(Keys(At(stored, "settings.monodetect")), "avgpan_max count panmax threshold_m threshold_s forcemono");
    EXPECT_EQ(PrintJson(At(stored, "history")), R"({"unit":"Second"})");
    EXPECT_EQ(PrintJson(At(stored, "presetinfo")),
              R"({"name":"","factory_name":"invalid","create":null,"modify":"2024-03-05T14:07:09Z",)"
              R"("library":[],"tags":[]})");
}

TEST(JsonWrite, WritesValuesThatJsonCannotHoldAsSubstitutes) {
    using Limits = std::numeric_limits<float>;
    const std::array values{3.6f, Limits::quiet_NaN(), Limits::infinity(), -Limits::infinity()};
    EXPECT_EQ(PrintJson(AsJSON(values)), "[3.5999999046325684,888880000.0,9999899648.0,-9999899648.0]");
    EXPECT_EQ(PrintJson(AsJSON(static_cast<HilbertWindow>(6))), R"("")");
}

TEST(JsonWrite, AnswersInTheShapeOfTheRequest) {
    const struct {
        const char* request;
        const char* answer;
        const char* failure = "";
    } cases[] = {
        {R"({})", "null"},
        {R"({"settings":{"gain":{}}})", "null"},
        {R"({"settings":{"gain":{"out":null,"in":"x"}}})", R"({"settings":{"gain":{"out":0.0,"in":0.0}}})"},
        {R"({"settings":{"delay":null}})", R"({"settings":{"delay":{"on":false,"delay":0.0}}})"},
        {R"({"preset":{"agc":{"gate":[1],"threshold":null}},"foo":1})",
         R"({"preset":{"agc":{"gate":[-70.0,-70.0],"threshold":null}},"foo":1})"},
        {R"({"vu":{},"a":1,"b":2})", R"({"b":2,"a":1})"},
        {R"({"presetinfo":{"create":null,"modify":0},"presetlist":{}})",
         R"({"presetinfo":{"create":null},"presetlist":[]})"},
        {R"({"undoredo":{"has_undo":null,"redo":null}})",
         R"({"undoredo":{"has_undo":false,"redo":{"tarvex_class":{"name":"stack","set":[]}}}})"},
        {R"(true)", "true", "Invalid JSON syntax: waiting for an object but has True (true)"},
        {R"({"status":null,"settings":{"general":null,"gain":5},"processorname":null})",
         R"({"status":null,"settings":{"general":null,"gain":5},"processorname":"My Processor Name"})",
         "Invalid JSON syntax: waiting for an object but has Number (5) in settings.gain"},
        {R"({"history":{"var1":{"min":{}}}})", R"({"history":{"var1":{"min":{}}}})",
         "JSON stack can not request only some elements in history.var1.min"},
    };
    for (const auto& [request, answer, failure] : cases) {
        Json target = Parsed(request);
        EXPECT_EQ(ModelToJSON(target, ParameterModel{}, JSONFLAG_FILTER).FormatMessage(), failure) << request;
        EXPECT_EQ(PrintJson(target), answer);
    }
}

}  // namespace
}  // namespace vantik
