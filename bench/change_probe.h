#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/json.h"

// What a listener hears when the operator changes the sound on air: an instance, driven through the C interface,
// plays a steady tone; one command is sent; the output after it is compared with the steady output around it.
namespace vantik::bench {

/// The steady tone's frequency, in Hz.
inline constexpr double kToneHz = 440;

/// What the instance plays: a 440 Hz tone at 0.3 on both channels and, where `secondHz` is set, a second tone of
/// `secondAmplitude` beside it, on both channels or on the left one only, which gives the programme a side signal.
struct ToneProgramme {
    double secondHz = 0;
    bool secondLeftOnly = false;
    double secondAmplitude = 0.3;
    /// The left channel, all of it, scaled by this: 1.01 sets a programme that is otherwise the same on both
    /// channels a quarter of a degree off the middle, so that it is nearly mono.
    double leftGain = 1;
    /// The programme's own level moves by this much in dB from the chunk that takes the command on, gliding at the
    /// rate at which a gain in the chain follows its value.
    double stepDb = 0;
    /// The programme's level falls by this much in dB 2 s in, gliding as `stepDb` does, so that at the command the
    /// dynamics answer a level that has fallen: the gates shut and the releases running.
    double fallDb = 0;
    /// With `secondLeftOnly`, the second tone joins the right channel over 50 ms from the command, so that the image
    /// turns from stereo to nearly mono while the change sounds.
    bool secondJoinsRight = false;
};

/// JSON commands as a client sends them: `setup` before the tone starts, `before`, if any, 2 s into it, then `command`
/// (none where it is empty) once the sound is steady, and `then`, if any, 75 ms after it, while the first command's
/// change still sounds. With a `leadSeconds`, all of it but the setup comes that much later, so that a long delay
/// plays the tone on both sides of the command.
struct Change {
    std::string name;
    std::vector<std::string> setup;
    std::string command;
    std::string then = {};
    ToneProgramme programme = {};
    std::string before = {};
    double leadSeconds = 0;
    /// Sent after `command`, one after the other, each `stairFrames` after the one before it (one chunk apart where
    /// that is 0): a value dragged in steps. The transition measured lasts as much longer.
    std::vector<std::string> stairs = {};
    int stairFrames = 0;
    /// What makes the move: the commands, or the same move made by the programme's level or by the voice verdict
    /// coming, which a row is held to beside the command's.
    enum class Kind { Command, ByTheLevel, ByTheVerdictComing } kind = Kind::Command;
};

/// dBFS figures of the output: residues are peaks of either channel above 6 kHz, levels are RMS of both channels.
struct ChangeSound {
    double residueBefore = 0;  ///< steady, in the 250 ms before the command
    double residueAfter = 0;   ///< steady again, long after it
    /// Over the same transition with no command sent, where `MeasureChangeAgainstItsOwn` found the residue over the
    /// rule: a sound that is still settling from its setup may rise on its own past where it stood before the command.
    double residueWithout = -200;
    double residue = 0;      ///< in the transition
    double levelBefore = 0;  ///< steady, in the 250 ms before the command
    double levelAfter = 0;   ///< steady again, long after it
    double lowestLevel = 0;  ///< the quietest 5 ms window in the transition
    /// The same two only where a staircase stands still (`WhereItStands`): what the settings it passes through sound
    /// like, without the moments in which it steps. Of a single command, its transition from half a chunk on.
    double residueStanding = 0;
    double lowestStanding = 0;
    bool answered = true;  ///< every command was answered without an error
    /// A digest of every output sample from the command on: two plays that hash alike sounded alike to the bit.
    std::uint64_t digest = 0;

    /// The residue stays within 10 dB of the louder steady one, or of the same sound's own without the command, or
    /// under -60 dBFS.
    bool ResidueClean() const;
    /// The level never dips more than 6 dB under the quieter steady one.
    bool LevelClean() const;
    bool Clean() const { return answered && ResidueClean() && LevelClean(); }
};

/// A staircase's figures where it stands still, in dBFS: the peak residue and the quietest 5 ms window.
struct Standing {
    double residue = 0;
    double lowestLevel = 0;
};

/// Of a recording from the first command of a staircase on, through its transition, as magnitudes of the residue
/// above 6 kHz and squares of both channels summed per frame: the figures from half a step's time after each of its
/// `steps` commands, `stairFrames` apart, until an eighth of a step before the next one (which goes in up to a chunk
/// early), and from half a step after the last one to the end. A step that clicks is heard in the half after it; the
/// rest holds the sound of the setting it stepped to, once its glide has mostly settled.
Standing WhereItStands(std::span<const double> residues, std::span<const double> powers, int steps, int stairFrames);

/// The transition is the `TransitionSeconds` after the command. Costs about 6 s of audio through the chain, and the
/// change's lead.
ChangeSound MeasureChange(const Change& change, int chunkFrames);

/// As `MeasureChange`, and where the residue is over the rule, the same played with no command sent too, so that a
/// residue the sound reaches on its own is not taken for a click (`residueWithout`).
ChangeSound MeasureChangeAgainstItsOwn(const Change& change, int chunkFrames);

/// `change` without its command, the programme's level moved by `stepDb` instead: how the stages answer the same
/// change of level when it comes from the programme.
Change AsLevelStep(Change change, double stepDb);

/// Long enough to take in the slowest change, a new preset sent while another one fades in, and never under 0.25 s.
double TransitionSeconds();

/// The names of the factory presets, in the order of their list.
std::vector<std::string> FactoryPresetNames();

/// A `factoryload` of the factory preset `name`.
std::string FactoryLoad(const std::string& name);

/// An `import` of a preset "Mode": the default preset in the mode `mode`, with `stages` (members of "preset", each
/// with a leading comma) besides. A client cannot set a preset's mode, so a stored preset brings it.
std::string ImportInMode(const std::string& mode, const std::string& stages);

/// An `import` of a preset "Mode" in the mode "TZ II" with the six-band look-ahead on, and it and the final limiter
/// at their longest look-ahead, 10 ms each.
std::string ImportLongestLookaheads();

/// The model as a `get` of everything answers it, once `setup` has run on a fresh instance.
Json ModelAfter(const std::vector<std::string>& setup);

/// A `set` of one value at a dotted path such as "preset.agc.on", with the value as JSON text.
std::string SetCommand(const std::string& path, const std::string& value);

}  // namespace vantik::bench
