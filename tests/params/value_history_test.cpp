#include "params/value_history.h"

#include <gmock/gmock.h>

namespace vantik {
namespace {

using testing::FieldsAre;

HistoryVariable Shown(const CValueHistory& history) {
    HistoryVariable variable;
    history.CopyTo(variable);
    return variable;
}

HistoryPoint PointAt(const CValueHistory& history, std::size_t index) {
    const HistoryVariable shown = Shown(history);
    return {shown.min[index], shown.avg[index], shown.max[index]};
}

TEST(ValueHistory, MakesAPointOfEachPeriodAndKeepsTheLast120) {
    CValueHistory history;
    for (int value = 0; value < 9; ++value) history.AddValue(value, 10);
    EXPECT_TRUE(Shown(history).avg.empty());
    EXPECT_THAT(history.GetCurrent(), FieldsAre(0, 4, 8));

    history.AddValue(9, 10);
    ASSERT_EQ(Shown(history).avg.size(), 1u);
    EXPECT_THAT(PointAt(history, 0), FieldsAre(0, 4.5, 9));
    EXPECT_THAT(history.GetCurrent(), FieldsAre(0, 4.5, 9));

    for (int value = 10; value < 1210; ++value) history.AddValue(value, 10);
    ASSERT_EQ(Shown(history).avg.size(), 120u);
    EXPECT_THAT(PointAt(history, 0), FieldsAre(10, 14.5, 19));
    EXPECT_THAT(PointAt(history, 119), FieldsAre(1200, 1204.5, 1209));
}

TEST(ValueHistory, AnUpperScaleShowsTheUnfinishedSecondOnlyUntilItHasAWholeOne) {
    CValueHistory history;
    history.SetUnit(HistoryUnit::Day);
    history.AddValue(-20, 2);
    EXPECT_THAT(history.GetCurrent(), FieldsAre(-20, -20, -20));
    history.AddValue(-10, 2);
    history.AddValue(-70, 2);
    EXPECT_THAT(history.GetCurrent(), FieldsAre(-20, -15, -10));
}

TEST(ValueHistory, EveryScaleAccumulatesWhicheverIsShown) {
    CValueHistory history;
    for (int hour = 0; hour < 50; ++hour) {
        for (int second = 0; second < 3600; ++second) history.AddValue(hour, 1);
    }
    history.SetUnit(HistoryUnit::Day);
    ASSERT_EQ(Shown(history).avg.size(), 2u);
    EXPECT_THAT(PointAt(history, 1), FieldsAre(24, 35.5, 47));
    EXPECT_THAT(history.GetCurrent(), FieldsAre(48, 48.5, 49));

    history.SetUnit(HistoryUnit::Hour);
    EXPECT_EQ(Shown(history).avg.size(), 50u);
    history.SetUnit(HistoryUnit::Minute);
    EXPECT_THAT(PointAt(history, 59), FieldsAre(48, 48, 48));
    EXPECT_THAT(PointAt(history, 60), FieldsAre(49, 49, 49));
}

TEST(ValueHistory, OnlyANewUnitOutdatesTheCopiesOfTheRings) {
    CValueHistory history;
    HistoryVariable variable;
    const auto changesAfterShowing = [&](HistoryUnit unit) {
        const auto before = variable.min.ChangeCount();
        history.SetUnit(unit);
        history.CopyTo(variable);
        return variable.min.ChangeCount() - before;
    };
    EXPECT_GE(changesAfterShowing(HistoryUnit::Second), ValueRing::kDepth);
    EXPECT_EQ(changesAfterShowing(HistoryUnit::Second), 0u);

    history.AddValue(-30, 2);
    history.AddValue(-10, 2);
    EXPECT_EQ(changesAfterShowing(HistoryUnit::Second), 1u);
    EXPECT_THAT((HistoryPoint{variable.min.Top(), variable.avg.Top(), variable.max.Top()}), FieldsAre(-30, -20, -10));
    EXPECT_THAT((HistoryPoint{variable.cur_min, variable.cur_avg, variable.cur_max}), FieldsAre(-30, -20, -10));

    EXPECT_GE(changesAfterShowing(HistoryUnit::Minute), ValueRing::kDepth);
    EXPECT_TRUE(variable.min.empty());
    EXPECT_EQ(changesAfterShowing(HistoryUnit::Minute), 0u);
}

TEST(ValueHistory, AVariableCatchesUpHoweverManyPointsItMissed) {
    CValueHistory history;
    HistoryVariable variable;
    int value = 0;
    for (const int missed : {0, 5, 119, 120, 121, 300, 1}) {
        for (int i = 0; i < missed; ++i) history.AddValue(value++, 1);
        history.CopyTo(variable);
        EXPECT_TRUE(variable == Shown(history)) << missed;
    }
}

}  // namespace
}  // namespace vantik
