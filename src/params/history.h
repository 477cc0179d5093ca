#pragma once

#include <cstdint>
#include <optional>

#include "params/enums.h"
#include "params/field.h"
#include "params/json_stack.h"

namespace vantik {

inline constexpr int kHistoryPoints = 120;

using ValueRing = json_stack<float, kHistoryPoints>;

/// The recent course of one loudness, in LUFS: a point for each completed period, and the period in progress.
struct HistoryVariable {
    HistorySource var = HistorySource::InputLongTerm;
    HistoryUnit unit = HistoryUnit::Second;
    int maxsize = kHistoryPoints;
    ValueRing min;
    ValueRing max;
    ValueRing avg;
    float cur_min = 0;
    float cur_max = 0;
    float cur_avg = 0;

    /// The scale that the rings follow, and how many points it had completed by then; not part of the JSON.
    std::optional<HistoryUnit> filledFrom;
    std::uint32_t pointsTaken = 0;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"var", &HistoryVariable::var},
            Field{"unit", &HistoryVariable::unit},
            Field{"maxsize", &HistoryVariable::maxsize}.Constant(),
            Field{"min", &HistoryVariable::min},
            Field{"max", &HistoryVariable::max},
            Field{"avg", &HistoryVariable::avg},
            Field{"cur_min", &HistoryVariable::cur_min},
            Field{"cur_max", &HistoryVariable::cur_max},
            Field{"cur_avg", &HistoryVariable::cur_avg},
        };
    }
};

/// The loudness history that the control surface draws: the input against the output.
struct HistoryRecord {
    HistoryUnit unit = HistoryUnit::Second;
    HistoryVariable var1;
    HistoryVariable var2;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"unit", &HistoryRecord::unit},
            Field{"var1", &HistoryRecord::var1}.Volatile(),
            Field{"var2", &HistoryRecord::var2}.Volatile(),
        };
    }
};

}  // namespace vantik
