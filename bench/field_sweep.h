#pragma once

#include <string>
#include <vector>

#include "base/json.h"

// Every value that a client may set, found by walking the records' field tables, and the steps an operator can take
// with each: a switch both ways, a choice to each of its values, a number by a quarter of its range and to its ends.
namespace vantik::bench {

/// One value of the preset or the settings that a client may set: not expert, not read-only, not run-time data.
struct ClientField {
    enum class Kind { Switch, Choice, Number };

    std::string path;  ///< dotted, from the model's top: "preset.agc.on"
    Kind kind = Kind::Number;
    std::vector<std::string> choices;  ///< the display names of a choice
    double min = 0;                    ///< of a number, or of every element of an array of numbers
    double max = 0;
    bool whole = false;  ///< an integer
};

/// In the order of the tables: the preset's objects, then the settings'.
std::vector<ClientField> ClientFields();

/// A value's path without its list: "agc.on" of "preset.agc.on".
std::string ObjectAndKey(const ClientField& field);

/// A preset of each mode, by the commands that put it on air: the factory's where there is one, else the default
/// preset in that mode.
struct ModePreset {
    std::string name;
    std::vector<std::string> setup;
};
std::vector<ModePreset> PresetOfEachMode();

/// The value at a dotted path in the model as a `get` answers it; null when there is none.
const Json* ValueAt(const Json& model, const std::string& path);

/// One step of a value, as JSON texts: it is set to `from`, then, once the sound is steady, to `to`.
struct FieldStep {
    std::string from;
    std::string to;
};

/// Whether the value is a gain in dB into the levellers and limiters: the input gain and every drive. They answer a
/// step of one as they would the same step of the programme's level.
bool IsGainIntoTheDynamics(const ClientField& field);

/// In dB, how far a step of such a gain moves it: every element alike, or the first one where they differ.
double StepDb(const FieldStep& step);

/// The steps from the value that `current` (the field's JSON value now) holds. An array moves as a whole: every
/// element by the same amount, or all to the same end. No step stays where it is.
std::vector<FieldStep> StepsOf(const ClientField& field, const Json& current);

}  // namespace vantik::bench
