#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "change_probe.h"
#include "params/field.h"

// Every value that a client may set, found by walking the records' field tables, and the steps an operator can take
// with each: a switch both ways, a choice to each of its values, a number by a quarter of its range and to its ends,
// and a number whose row lets the stages follow a bounded step also by that bound, either way, and a little under it.
namespace vantik::bench {

/// One value of the preset or the settings that a client may set: not expert, not read-only, not run-time data.
struct ClientField {
    enum class Kind { Switch, Choice, Number };

    std::string path;  ///< dotted, from the model's top: "preset.agc.on"
    Kind kind = Kind::Number;
    std::vector<std::string> choices;  ///< the display names of a choice
    double min = 0;                    ///< of a number, or of every element of an array of numbers
    double max = 0;
    bool whole = false;   ///< an integer
    SmoothStep smooth{};  ///< how far a step of it the stages follow by themselves, as its row says
};

/// In the order of the tables: the preset's objects, then the settings'.
std::vector<ClientField> ClientFields();

/// A value's path without its list: "agc.on" of "preset.agc.on".
std::string ObjectAndKey(const ClientField& field);

/// A preset of each mode or more, by the commands that put it on air: the factory's where there is one, else the
/// default preset in that mode. Without repeats, in the same order from run to run.
struct ModePreset {
    std::string name;
    std::vector<std::string> setup;
};
std::vector<ModePreset> PresetOfEachMode();

/// The value at a dotted path in the model as a `get` answers it; null when there is none.
const Json* ValueAt(const Json& model, const std::string& path);

/// The `set` commands that put the stage a value belongs to where the value acts, so that a step of it can be heard:
/// its record's own switch on, and the switches its key names ("hp_on" for "hp_freq", "down_on" for "down_thres",
/// "fidelity_on" for "fidelity"), all found in `fields`; a limiter's threshold in percent ("lim_threshold" for
/// "lim_on") at its top, where it holds the signal; the voice smoothers on for their values; a diversity delay of
/// nothing at half a second; the AGC a value belongs to run in place of the other one; the mono detector's folding to
/// mono on for its values, so that its verdict is heard; a gate's threshold, for its switch, between where the
/// falling programme stands before and after its fall; a loudness control's target at the bottom of its range, so
/// that it cuts; and an equaliser's first band off 0 dB, for a flat equaliser is skipped. Empty for a value that needs
/// none of these. `model` is the model as it stands.
std::vector<std::string> MakeActing(const ClientField& field, const std::vector<ClientField>& fields,
                                    const Json& model);

/// A way of setting the stage beside `MakeActing`'s, in which a step of the value is measured too.
struct Condition {
    std::string name;  ///< as it reads after the step: " at Q 60 with a band boosted on the tone"; empty for none
    std::vector<std::string> commands;
};

/// The ways in which the value is stepped, the first one with nothing added. An equaliser's frequency is stepped also
/// under a narrow band, the narrowest Q its table allows and the middle of its range, boosted as far as its table
/// goes and sitting on the probe's tone, where a bell that moves is heard most. `model` is the model after
/// `MakeActing`'s commands.
std::vector<Condition> ConditionsOf(const ClientField& field, const std::vector<ClientField>& fields,
                                    const Json& model);

/// One step of a value, as JSON texts: it is set to `from`, then, once the sound is steady, to `to`.
struct FieldStep {
    std::string from;
    std::string to;
};

/// Whether the value is a gain in dB into the levellers and limiters: the input gain and every drive. They answer a
/// step of one as they would the same step of the programme's level.
bool IsGainIntoTheDynamics(const ClientField& field);

/// A step of the tone effects' bell off the tone that it boosts (`ConditionsOf`'s narrow band) takes the boost off
/// the tone ahead of the levellers and limiters, which answer it as they would the programme's level making it: in dB,
/// that step of the tone's level; so does the tone effects' switch flipped with that bell raised on the tone. None for
/// any other step. `model` is the model the step is taken from.
std::optional<double> ToneStepDb(const ClientField& field, const FieldStep& step, const Json& model);

/// A switch that gates a drive, "X.drive_on", steps the drive between 0 and where it stands. Where the drive's own row
/// lets that step glide, the flip is heard as the gliding gain would be: in dB, the step it makes. None for any other
/// value, and for a flip that comes in through the fade, which must be clean by the rule of the other values.
std::optional<double> GatedDriveDb(const ClientField& field, const FieldStep& step, const Json& model);

/// The step of the programme's level that a move of the value makes ahead of the levellers and limiters, in dB: a
/// gain into the dynamics moved from one end to the other (`StepDb`), a drive switched in or out where it glides
/// (`GatedDriveDb`), or the tone effects' bell taken off the tone that it boosts (`ToneStepDb`). The dynamics answer
/// each as they would the programme's level. Dragged in steps,
/// the bell leaves the tone in the first of them, as one step does, where the same move in one command comes with a
/// new sound whose bands start where the new level holds them. None for any other move.
std::optional<double> LevelStepDb(const ClientField& field, const FieldStep& step, const Json& model);

/// Whether the value is the diversity delay's.
bool MovesTheDelay(const ClientField& field);

/// How much longer than its 4 s the probe's tone must play before the step, so that the delay reads the tone on
/// both sides of it: the longer of the delays, `model`'s where the step leaves it as it is; and for the loudness
/// control's values, so that it is cutting. A step of the delay is
/// heard as a fade over 20 ms between two readings of the programme, which may move it but must not click or dip.
double LeadSeconds(const ClientField& field, const FieldStep& step, const Json& model);

/// Whether the value is the loudness control's. It cuts only a programme louder than its target, at a few dB a
/// second once its 3 s reading has filled: `MakeActing` puts the target at the bottom of its range, and the step
/// comes 4 s later than the others (`LeadSeconds`), when the cut is under way.
bool ReadsTheLoudness(const ClientField& field);

/// Whether the value is the mono detector's. The detector acts only on a programme that it takes for mono, and
/// casts no vote until its slowly smoothed level has risen over its floor, which takes some 8 s of the tone alone:
/// on the tone or on the stereo programme a step of it changes nothing.
bool ReadsTheImage(const ClientField& field);

/// A programme on which the mono detector acts within the 4 s before the step: the tone and 1 kHz at 0.6 on both
/// channels, peaking near full scale, with the left channel 1 % louder, so that folding it to mono moves both.
ToneProgramme NearlyMono();

/// Whether the value acts only while the mono detector's verdict calls the programme a voice: the voice smoothers'
/// values ("voice…", "smooth…") and the speed at which they change. On the tone and on the stereo programme the
/// verdict never comes within the 4 s before the step.
bool ReadsTheVoice(const ClientField& field);

/// Whether the value acts only when the level falls: a gate ("…gate…") shuts under its threshold and a release
/// ("…release…", "…sustain…") runs after a loud passage, neither of which a steady programme makes.
bool ActsAsTheLevelFalls(const ClientField& field);

/// The stereo programme, falling 30 dB 2 s before the step.
ToneProgramme Falling();

/// The nearly mono programme with its 1 kHz on the left only until the step, and then on both channels: the voice
/// verdict comes while the step sounds, so that the speed at which the voice settings move, and the attacks they
/// set, are heard.
ToneProgramme TurningToVoice();

/// A voice setting moved from its neutral 0 while the programme is taken for a voice moves the stage as the verdict
/// coming moves it with the setting already there: the threshold's offset glides over the setup's change time, and
/// the dynamics after it answer the AGC's gain moving by as much. Where the step is not clean by the rule of the
/// other values, it may sound no worse than that: the value set beforehand and the programme turning to voice, on
/// the nearly mono programme and on the one turning to voice alike. None for any other step.
std::optional<Change> AsTheVerdictComing(const ClientField& field, const FieldStep& step, const Change& played);

/// A programme on which a value is stepped, and its words: "on stereo".
struct OnProgramme {
    ToneProgramme programme;
    std::string name;
};

/// The programmes on which each step of the value is played: the tone on both channels and a quieter 1 kHz on the
/// left, so that what works on the side is heard too; the tone alone, where what the stages do by themselves shows
/// most; the nearly mono programme for a value that reads the image or the voice verdict, and for the latter also
/// the one turning to voice; and the falling one for a value that acts as the level falls.
std::vector<OnProgramme> ProgrammesOf(const ClientField& field);

/// In dB, how far a step of such a gain moves it: every element alike, or the first one where they differ.
double StepDb(const FieldStep& step);

/// The steps from the value that `current` (the field's JSON value now) holds. An array moves as a whole: every
/// element by the same amount, or all to the same end; an array of switches also has its first element flipped alone.
/// A choice goes from each of its values to each other. No step stays where it is. A bounded smooth step is taken a
/// hair inside its bound, so that it reaches the stages straight and not through the crossfade.
std::vector<FieldStep> StepsOf(const ClientField& field, const Json& current);

/// Whether the stages follow `step` by themselves, as the value's row says, rather than through the crossfade.
bool StagesFollow(const ClientField& field, const FieldStep& step);

/// A value dragged in steps: set to `from`, then to each of `stairs` in turn, the last being where it ends.
struct Staircase {
    std::string from;
    std::vector<std::string> stairs;
    /// The same move made in one command.
    FieldStep AtOnce() const { return {from, stairs.back()}; }
};

/// For a number whose row lets the stages follow a bounded step: steps of 0.9 of that bound (of its ratio for a
/// frequency) from where `current` holds it, up a quarter of its range where there is room, else down, and the same
/// stairs back. Every element of an array moves alike. None for any other value.
std::vector<Staircase> StaircasesOf(const ClientField& field, const Json& current);

/// Whether a staircase sounds no worse than the same move in one command: its burst above 6 kHz and its dip each
/// within the rule for one step, or, where the other breaks that rule too, no more than 3 dB past it.
bool NoWorseThan(const ChangeSound& stairs, const ChangeSound& other);

/// Whether a step sounds no worse than the same move made with no command sent, by the programme's level or by the
/// verdict coming (its yardstick): its burst above 6 kHz and its dip each within the rule for one step, or no more
/// than 3 dB past the yardstick's. A yardstick that keeps within the rule still lets the step go 3 dB past it: the
/// stages answer the step as they answer the programme, and a few dB either way is how that answer lands.
bool NoWorseThanItsYardstick(const ChangeSound& step, const ChangeSound& yardstick);

/// Whether a staircase sounds no worse, by `NoWorseThan`'s rule, than the same drag made slowly where that stands
/// still between its steps (`ChangeSound::residueStanding`, `lowestStanding`): than the settings it passes through.
/// A drag whose every step clicks clicks as hard made slowly, but not where it stands, so it fails.
bool NoWorseThanDraggedSlowly(const ChangeSound& stairs, const ChangeSound& slowly);

/// How far apart in time the probe sends a staircase's steps, in frames at 48 kHz: one chunk (0) and 10 ms.
inline constexpr int kStairFrames[] = {0, 480};

/// The same staircase dragged slowly, 200 ms a step, in frames at 48 kHz. Each step is then one the stages follow
/// alone, and the stages stand at each setting on the way long enough to sound as it does when it stays: a
/// staircase is also held to that (`NoWorseThanDraggedSlowly`), since a drag passes through settings that sound
/// otherwise than its ends. A boosted bell dragged across a tone of the programme raises that tone as it passes, and
/// the dynamics behind it sound with the tone raised as they would with the bell left there.
inline constexpr int kSlowStairFrames = 9600;

/// `stairs` dragged at `kSlowStairFrames`, named after it.
Change DraggedSlowly(const Change& stairs);

}  // namespace vantik::bench
