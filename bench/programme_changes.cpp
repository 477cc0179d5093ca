// Plays music and speech through instances and compares each change with the same programme without it and with
// each preset alone. See ProgrammeProbeMain.

#include "programme_changes.h"

#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "change_probe.h"
#include "field_sweep.h"
#include "platform/dynamic_library.h"
#include "programme.h"
#include "programme_probe.h"
#include "storage/factory_presets.h"
#include "vantik/plugin.h"
#include "vantik/vantik.h"

namespace vantik::bench {
namespace {

constexpr char kDefaultPreset[] = "Vexmor - Natural";
/// Where the AGC, bypass and anti-phase rows start from: the default preset, one that runs the six bands alone, and
/// one each of TZ II and TZ III.
const std::string kStartPresets[] = {kDefaultPreset, "Vexmor - Classical Purist (6B Only)", "TZ II - NW16 - Natural",
                                     "TZ III - 3x6 - HF V3"};
constexpr double kChangeSeconds = 15;  // into the programme
constexpr double kAfterSeconds = 10;   // measured after the change
// Into the music: 2 s into its loudest and steadiest song.
constexpr double kMusicChangeSeconds = 12;
constexpr double kTableSeconds = 4;  // the figures against the run without the change
constexpr double kSelfLoadDb = 0.5;  // a preset loaded onto itself stays this close
constexpr double kLoudDb = 6;
constexpr double kBoundOverDb = 3;
constexpr double kBoundUnderDb = 4;
constexpr double kToneAmplitude = 0.3;
constexpr double kToneChangeSeconds = 4;
constexpr double kToneSeconds = 6;
constexpr double kDipDb = 6;

constexpr int Frame(double seconds) {
    return static_cast<int>(seconds * kProbeRateHz);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

/// One run to make: a programme, what is sent, a chunk.
struct Play {
    const Programme* programme;
    ProgrammeRun run;
    int chunkFrames;
};

/// Calls `work` once with each index under `count`, on `threads` threads that take the next index as they finish one.
template <class Work>
void ForEachOnThreads(std::size_t count, int threads, const Work& work) {
    std::atomic<std::size_t> next = 0;
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;) work(i);
        });
    }
}

/// Runs every play on `threads` threads, each on its own instance.
std::vector<RunLevels> PlayAll(const std::vector<Play>& plays, int threads) {
    std::vector<RunLevels> levels(plays.size());
    ForEachOnThreads(plays.size(), threads, [&](std::size_t i) {
        levels[i] = PlayProgramme(*plays[i].programme, plays[i].run, plays[i].chunkFrames);
    });
    return levels;
}

/// Runs that are wanted by name and made together, so that one made twice is made once.
class CRuns {
public:
    explicit CRuns(int threads) : threads_(threads) {}

    /// The index of the run of `key`; `make` gives the play when it is new.
    std::size_t Want(const std::string& key, const std::function<Play()>& make) {
        const auto [at, added] = index_.try_emplace(key, plays_.size());
        if (added) plays_.push_back(make());
        return at->second;
    }

    void MakeAll() {
        const std::vector<Play> fresh(plays_.begin() + static_cast<std::ptrdiff_t>(levels_.size()), plays_.end());
        auto made = PlayAll(fresh, threads_);
        levels_.insert(levels_.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    }

    const RunLevels& operator[](std::size_t index) const { return levels_.at(index); }

private:
    int threads_;
    std::map<std::string, std::size_t> index_;
    std::vector<Play> plays_;
    std::vector<RunLevels> levels_;
};

/// A programme as it is played, with a name for the keys.
struct Source {
    std::string name;
    Programme sound;
    double changeSeconds = kChangeSeconds;
};

// No factory preset is in mode TZ, so the sweep also plays the default preset in that mode, imported as a user
// preset; the sweep's loads name it by this.
constexpr char kModeTz[] = "the default preset in mode TZ";

/// The command that loads `preset`, a factory preset's name or `kModeTz`.
std::string LoadOf(const std::string& preset) {
    return preset == kModeTz ? std::string(R"({"load":"Mode"})") : FactoryLoad(preset);
}

/// The commands that put `preset` on air, with `next` stored beside it where it is the imported one.
std::vector<std::string> OnAir(const std::string& preset, const std::string& next = {}) {
    if (preset == kModeTz) return {ImportInMode("TZ", ""), LoadOf(preset)};
    if (next == kModeTz) return {FactoryLoad(preset), ImportInMode("TZ", "")};
    return {FactoryLoad(preset)};
}

std::size_t WantAlone(CRuns& runs, const Source& source, const std::string& preset, int chunk) {
    return runs.Want(Concat("alone ", preset, " ", source.name, " ", std::to_string(chunk)), [&] {
        return Play{&source.sound, {OnAir(preset)}, chunk};
    });
}

std::size_t WantLoad(CRuns& runs, const Source& source, const std::string& from, const std::string& to, int chunk) {
    return runs.Want(Concat("load ", from, " to ", to, " ", source.name, " ", std::to_string(chunk)), [&] {
        return Play{&source.sound, {OnAir(from, to), {{Frame(source.changeSeconds), LoadOf(to)}}}, chunk};
    });
}

/// `to` loaded while the bypass switch rests in full bypass, switched in 2 s before `source`'s change, the load 1 s
/// later, and processing back on at the change, from which the run is read.
std::size_t WantRestLoad(CRuns& runs, const Source& source, const std::string& from, const std::string& to, int chunk) {
    constexpr double kOffBefore = 2, kLoadBefore = 1;
    const auto operate = [](bool on) { return SetCommand("settings.general.operate", on ? "true" : "false"); };
    const int on = Frame(source.changeSeconds);
    return runs.Want(Concat("load at rest in bypass ", from, " to ", to, " ", source.name, " ", std::to_string(chunk)),
                     [&] {
                         return Play{&source.sound,
                                     {.setup = {FactoryLoad(from)},
                                      .commands = {{on - Frame(kOffBefore), operate(false)},
                                                   {on - Frame(kLoadBefore), FactoryLoad(to)},
                                                   {on, operate(true)}},
                                      .change = 2},
                                     chunk};
                     });
}

/// A `set` that changes nothing the stages hear, of a value that the preset `name` stores: the next load of `name`
/// then differs from what is on air, and goes through a whole crossfade to the same sound.
std::string EmptyEdit(const std::string& name) {
    const Json model = ModelAfter(OnAir(name));
    const Json* shown = ValueAt(model, "preset.setup.display_agc");
    if (!shown || !shown->IsBool()) throw std::runtime_error("no preset.setup.display_agc");
    return SetCommand("preset.setup.display_agc", shown->IsTrue() ? "false" : "true");
}

/// `name` loaded onto itself 1 s after an edit that changes nothing heard, so that the load runs a crossfade; read from
/// the load on.
std::size_t WantFadedLoad(CRuns& runs, const Source& source, const std::string& name, const std::string& edit,
                          int chunk) {
    return runs.Want(Concat("faded load ", name, " ", source.name, " ", std::to_string(chunk)), [&] {
        return Play{&source.sound,
                    {.setup = OnAir(name),
                     .commands = {{Frame(source.changeSeconds - 1), edit}, {Frame(source.changeSeconds), LoadOf(name)}},
                     .change = 1},
                    chunk};
    });
}

/// The signed extremes against the run without the change in spans after it: where the level stands as time goes.
std::string Course(const RunLevels& run, const RunLevels& without) {
    constexpr double kEdges[] = {0, 0.25, 0.5, 1, 2, 3, 5, 7, 10};
    std::string text;
    for (std::size_t i = 0; i + 1 < std::size(kEdges); ++i) {
        char cell[64];
        std::snprintf(cell, sizeof cell, "%s%g-%g s %+.1f", i ? ", " : "", kEdges[i], kEdges[i + 1],
                      AgainstRun(run, without, kEdges[i], kEdges[i + 1]).Worst());
        text += cell;
    }
    return text;
}

std::string Figure(const char* format, double value) {
    char text[160];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

/// Every chunk size the host may play in, as the library states them.
std::vector<int> HostChunkSizes() {
    std::vector<int> sizes;
    for (const uint32_t* frames = vantik_GetPossibleChunkSizeInFrames(); frames && *frames; ++frames) {
        sizes.push_back(static_cast<int>(*frames));
    }
    return sizes;
}

struct Options {
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> chunks = HostChunkSizes();
    int pairs = 100;
    unsigned seed = 22;
    double musicAt = kMusicChangeSeconds;
};

// ---- The cases, one row each ----

void PrintRow(const std::string& change, const std::string& programme, const std::string& figures) {
    std::printf("| %s | %s | %s |\n", change.c_str(), programme.c_str(), figures.c_str());
}

/// A preset loaded onto itself, one case and all of them, on speech and on music.
void SelfLoadRows(CRuns& runs, const Source& speech, const Source& music, const std::vector<std::string>& names,
                  int chunk) {
    const auto one = [&](const Source& source, const std::string& preset) {
        return std::pair{WantLoad(runs, source, preset, preset, chunk), WantAlone(runs, source, preset, chunk)};
    };
    const std::string deepName = "TZ II - NW16 - Deep";
    const auto natural = one(speech, kDefaultPreset);
    const auto deep = one(music, deepName);
    std::vector<std::pair<std::size_t, std::size_t>> all;
    for (const std::string& name : names) all.push_back(one(speech, name));
    // The same through a whole crossfade, on speech and on music.
    std::vector<std::string> edits;
    for (const std::string& name : names) edits.push_back(EmptyEdit(name));
    std::vector<std::pair<std::size_t, std::size_t>> faded[2];
    for (const int k : {0, 1}) {
        const Source& source = k ? music : speech;
        for (std::size_t i = 0; i < names.size(); ++i) {
            faded[k].emplace_back(WantFadedLoad(runs, source, names[i], edits[i], chunk),
                                  WantAlone(runs, source, names[i], chunk));
        }
    }
    runs.MakeAll();

    // A load of the preset on air changes nothing and runs no fade; the same load 1 s after an empty edit runs one.
    const auto through = [&](int k, const std::string& name) {
        return faded[k][static_cast<std::size_t>(std::ranges::find(names, name) - names.begin())];
    };
    const std::string fadeNote = ", 1 s after an edit that changes nothing heard, through a whole crossfade";
    for (const auto& [pair, note] : {std::pair{natural, ""}, std::pair{through(0, kDefaultPreset), fadeNote.c_str()}}) {
        const RunLevels& load = runs[pair.first];
        const RunLevels& alone = runs[pair.second];
        const Straying first = AgainstRun(load, alone, 0, kTableSeconds);
        PrintRow(Concat("`factoryload` ", Quoted(kDefaultPreset), " while it is on air", note), "speech, load 15 s in",
                 Concat(Figure("%+.1f", first.over), Figure(" / %+.1f dB; ", -first.under), Course(load, alone),
                        Figure("; peaks %.1f dBFS", PeakAfter(load, load.changeFrame, kTableSeconds)),
                        Figure(" against %.1f", PeakAfter(alone, load.changeFrame, kTableSeconds)),
                        load.digests == alone.digests ? "; the same sample for sample" : "",
                        SameUpToChange(load, alone) ? "" : "; NOT THE SAME BEFORE THE CHANGE"));
    }

    int loud = 0, strays = 0;
    double worst = 0;
    std::string worstName;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Straying straying = AgainstRun(runs[all[i].first], runs[all[i].second], 0, kTableSeconds);
        loud += straying.over > kLoudDb;
        strays += std::max(straying.over, straying.under) > kSelfLoadDb;
        if (straying.over > worst) worst = straying.over, worstName = names[i];
    }
    PrintRow(Concat("each of the ", std::to_string(names.size()), " factory presets loaded onto itself"), "speech",
             Concat(std::to_string(loud), " of ", std::to_string(names.size()), " come in more than 6 dB loud, ",
                    std::to_string(strays), " stray more than 0.5 dB; the worst ", Figure("%+.1f dB", worst), " (",
                    worstName, ")"));

    for (const int k : {0, 1}) {
        int strays = 0, notSame = 0, samples = 0;
        Straying worst;
        std::string worstName;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const RunLevels& load = runs[faded[k][i].first];
            const Straying straying = AgainstRun(load, runs[faded[k][i].second], 0, kTableSeconds);
            strays += std::max(straying.over, straying.under) > kSelfLoadDb;
            notSame += !SameUpToChange(load, runs[faded[k][i].second]);
            samples += load.digests == runs[faded[k][i].second].digests;
            if (std::abs(straying.Worst()) > std::abs(worst.Worst())) worst = straying, worstName = names[i];
        }
        PrintRow(Concat("each of the ", std::to_string(names.size()),
                        " factory presets loaded onto itself 1 s after an edit that changes nothing heard"),
                 k ? "music" : "speech",
                 Concat(std::to_string(strays), " of ", std::to_string(names.size()), " stray more than 0.5 dB; ",
                        Figure("the worst %+.1f dB", worst.Worst()), " (", worstName, "); ", std::to_string(samples),
                        " the same sample for sample",
                        notSame ? Concat("; ", std::to_string(notSame), " NOT THE SAME BEFORE THE LOAD") : ""));
    }

    for (const auto& [pair, note] : {std::pair{deep, ""}, std::pair{through(1, deepName), fadeNote.c_str()}}) {
        const RunLevels& load = runs[pair.first];
        const RunLevels& alone = runs[pair.second];
        const Straying sink = AgainstRun(load, alone, 0, kAfterSeconds);
        PrintRow(Concat(Quoted(deepName), " loaded onto itself", note), "music",
                 Concat(Figure("%+.1f", sink.over), Figure(" / %+.1f dB; ", -sink.under), Course(load, alone),
                        load.digests == alone.digests ? "; the same sample for sample" : "",
                        SameUpToChange(load, alone) ? "" : "; NOT THE SAME BEFORE THE CHANGE"));
    }
}

/// Loads between two presets, against both presets' own runs.
void PairRows(CRuns& runs, const Source& music, const std::vector<std::string>& names, int chunk) {
    const std::string target = "TZ II - NW16 - Natural";
    struct Load {
        std::string from;
        std::size_t change, first, second;
    };
    std::vector<Load> loads;
    for (const std::string& from : names) {
        if (from == target) continue;
        loads.push_back({from, WantLoad(runs, music, from, target, chunk), WantAlone(runs, music, from, chunk),
                         WantAlone(runs, music, target, chunk)});
    }
    const std::string rock = "Vexmor - Rock";
    const Load toRock{kDefaultPreset, WantLoad(runs, music, kDefaultPreset, rock, chunk),
                      WantAlone(runs, music, kDefaultPreset, chunk), WantAlone(runs, music, rock, chunk)};
    runs.MakeAll();

    int sunk = 0, broken = 0;
    double deepest = 0;
    std::string deepestFrom;
    for (const Load& load : loads) {
        const Straying straying = BetweenRuns(runs[load.change], runs[load.first], runs[load.second], kAfterSeconds);
        sunk += straying.under > kLoudDb;
        broken += straying.over > kBoundOverDb || straying.under > kBoundUnderDb;
        if (straying.under > deepest) deepest = straying.under, deepestFrom = load.from;
    }
    PrintRow(Concat("each other preset to ", Quoted(target)), "music",
             Concat(std::to_string(sunk), " of ", std::to_string(loads.size()),
                    " sink more than 6 dB under both presets' own runs, the worst ", Figure("%.1f dB", deepest), " (",
                    deepestFrom, "); ", std::to_string(broken), " break the bound"));

    const Straying over = BetweenRuns(runs[toRock.change], runs[toRock.first], runs[toRock.second], kAfterSeconds);
    const Straying near = BetweenRuns(runs[toRock.change], runs[toRock.first], runs[toRock.second], 0.5);
    PrintRow(Concat(Quoted(kDefaultPreset), " to ", Quoted(rock)), "music",
             Concat(Figure("%+.1f over the louder", over.over), Figure(", %.1f under the quieter", over.under),
                    Figure(" (first 0.5 s: %+.1f over", near.over), Figure(", %.1f under)", near.under)));
}

/// A load, and a second one back to the first preset 50 to 400 ms later, while the first runs or just after, from
/// random pairs on speech and on music: against both presets' own runs, with the bound of a load between them; beside
/// the same loads made singly, the first, and the second from the other preset on air all along.
void QueuedRow(CRuns& runs, const Source& speech, const Source& music, const std::vector<std::string>& names,
               int chunk) {
    constexpr double kLaterSeconds[] = {0.05, 0.1, 0.2, 0.3, 0.4};
    constexpr int kPairs = 12;
    std::mt19937 random(23);
    std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
    struct Queued {
        std::string name;
        std::size_t change, first, second, there, back;
    };
    const auto broken = [](const Straying& straying) {
        return straying.over > kBoundOverDb || straying.under > kBoundUnderDb;
    };
    for (const Source* source : {&speech, &music}) {
        std::vector<Queued> loads;
        for (int pair = 0; pair < kPairs; ++pair) {
            const std::string& from = names[pick(random)];
            const std::string& to = names[pick(random)];
            if (from == to) continue;
            for (const double later : kLaterSeconds) {
                const int at = Frame(source->changeSeconds);
                const auto key = [&](const char* what) {
                    return Concat(what, from, " to ", to, " ", std::to_string(later), " ", source->name, " ",
                                  std::to_string(chunk));
                };
                const std::size_t change = runs.Want(key("queued "), [&] {
                    return Play{&source->sound,
                                {{FactoryLoad(from)}, {{at, FactoryLoad(to)}, {at + Frame(later), FactoryLoad(from)}}},
                                chunk};
                });
                const std::size_t back = runs.Want(key("back alone "), [&] {
                    return Play{&source->sound, {{FactoryLoad(to)}, {{at + Frame(later), FactoryLoad(from)}}}, chunk};
                });
                loads.push_back({Concat(from, " to ", to, Figure(" and back %g s later", later)), change,
                                 WantAlone(runs, *source, from, chunk), WantAlone(runs, *source, to, chunk),
                                 WantLoad(runs, *source, from, to, chunk), back});
            }
        }
        runs.MakeAll();
        int queued = 0, there = 0, back = 0, errors = 0;
        Straying worst;
        std::string overName, underName;
        for (const Queued& load : loads) {
            const auto against = [&](std::size_t run) {
                return BetweenRuns(runs[run], runs[load.first], runs[load.second], kAfterSeconds);
            };
            const Straying straying = against(load.change);
            queued += broken(straying);
            there += broken(against(load.there));
            back += broken(against(load.back));
            errors += !runs[load.change].answered;
            if (straying.over > worst.over) worst.over = straying.over, overName = load.name;
            if (straying.under > worst.under) worst.under = straying.under, underName = load.name;
        }
        PrintRow("a load, and back to the first preset 50 to 400 ms later", source->name,
                 Concat(std::to_string(queued), " of ", std::to_string(loads.size()),
                        " break the bound (made singly: the first load ", std::to_string(there),
                        ", the load back with the other on air all along ", std::to_string(back), "); worst ",
                        Figure("%+.1f", worst.over), " (", overName, "), ", Figure("-%.1f dB", worst.under), " (",
                        underName, ")", errors ? Concat("; ", std::to_string(errors), " with an error") : ""));
    }
}

/// The AGC switched off and back on 200 ms later, five times in each programme: from the default preset, and the same
/// from a preset of each other mode whose two-band AGC is on. From the switch back, each side is held to the bound of
/// a load between two presets: over the louder and under the quieter of the run without the switch and a run with the
/// AGC off throughout. From 0.5 s after the switch back, once its way in is over, it is held to where it would stand
/// had it run all along: within `kSettledDb` of the run without the switch.
void AgcRow(CRuns& runs, const Source& speech, const Source& music, int chunk) {
    constexpr double kOffSeconds[] = {5, 8, 11, 14, 17};
    constexpr double kBackSeconds = 0.2;
    constexpr double kSettledFromSeconds = 0.5;
    constexpr double kSettledDb = 1.5;
    struct Switch {
        std::string preset;
        std::size_t change, without, off;
    };
    std::vector<Switch> switches;
    std::string skipped;
    const auto agcOff = SetCommand("preset.agc.on", "false");
    for (const std::string& preset : kStartPresets) {
        const Json model = ModelAfter({FactoryLoad(preset)});
        const Json* on = ValueAt(model, "preset.agc.on");
        const Json* wide = ValueAt(model, "preset.setup.agc_usewide");
        if (!on || !on->IsTrue() || !wide || wide->IsTrue()) {
            skipped += Concat("; not ", Quoted(preset), ", whose two-band AGC is not in use");
            continue;
        }
        for (const Source* source : {&speech, &music}) {
            const std::size_t off =
                runs.Want(Concat("agc off ", preset, " ", source->name, " ", std::to_string(chunk)), [&] {
                    return Play{&source->sound, {{FactoryLoad(preset), agcOff}}, chunk};
                });
            for (const double at : kOffSeconds) {
                const std::string key = preset == kDefaultPreset ? "" : Concat(" ", preset);
                const std::size_t change = runs.Want(
                    Concat("agc ", source->name, " ", std::to_string(at), " ", std::to_string(chunk), key), [&] {
                        return Play{
                            &source->sound,
                            {{FactoryLoad(preset)},
                             {{Frame(at), agcOff}, {Frame(at + kBackSeconds), SetCommand("preset.agc.on", "true")}}},
                            chunk};
                    });
                switches.push_back({preset, change, WantAlone(runs, *source, preset, chunk), off});
            }
        }
    }
    runs.MakeAll();
    // From the switch back, window by window, against the louder and the quieter of the two states' runs.
    const auto beyond = [](const Switch& s, const CRuns& runs, double from, double to) {
        const RunLevels& run = runs[s.change];
        const RunLevels& without = runs[s.without];
        const RunLevels& off = runs[s.off];
        Straying straying;
        const std::size_t available = std::min({run.level.size(), without.level.size(), off.level.size()});
        const auto window = [&](double seconds) {
            return std::min(available,
                            static_cast<std::size_t>((run.changeFrame + seconds * kProbeRateHz) / kLevelWindowFrames));
        };
        for (std::size_t w = window(from); w < window(to); ++w) {
            if (std::max(without.level[w], off.level[w]) <= kAudibleDbfs) continue;
            straying.over = std::max(straying.over, run.level[w] - std::max(without.level[w], off.level[w]));
            straying.under = std::max(straying.under, std::min(without.level[w], off.level[w]) - run.level[w]);
        }
        return straying;
    };
    int loud = 0, count = 0;
    double least = 1e9, most = -1e9, longest = 0;
    std::string bounds;
    for (const std::string& preset : kStartPresets) {
        int broken = 0, presetCount = 0, unsettled = 0;
        double over = 0, under = 0, longestOver = 0, longestUnder = 0, settledOver = 0, settledUnder = 0;
        for (const Switch& s : switches) {
            if (s.preset != preset) continue;
            // Once the way back in is over, against the run without the switch alone.
            const Straying settled = AgainstRun(runs[s.change], runs[s.without], kBackSeconds + kSettledFromSeconds,
                                                kBackSeconds + kAfterSeconds);
            settledOver = std::max(settledOver, settled.over);
            settledUnder = std::max(settledUnder, settled.under);
            unsettled += settled.over > kSettledDb || settled.under > kSettledDb;
            const RunLevels& run = runs[s.change];
            const RunLevels& without = runs[s.without];
            if (preset == kDefaultPreset) {
                const Straying back = AgainstRun(run, without, kBackSeconds, kBackSeconds + kTableSeconds);
                least = std::min(least, back.over);
                most = std::max(most, back.over);
                loud += back.over > 3;
                ++count;
                double seconds = 0;
                for (double from = kBackSeconds; from < kBackSeconds + kTableSeconds; from += 0.05) {
                    seconds += AgainstRun(run, without, from, from + 0.05).over > 3 ? 0.05 : 0;
                }
                longest = std::max(longest, seconds);
            }
            const Straying back = beyond(s, runs, kBackSeconds, kBackSeconds + kAfterSeconds);
            ++presetCount;
            broken += back.over > kBoundOverDb || back.under > kBoundUnderDb;
            over = std::max(over, back.over);
            under = std::max(under, back.under);
            double overFor = 0, underFor = 0;
            for (double from = kBackSeconds; from < kBackSeconds + kAfterSeconds; from += 0.05) {
                const Straying window = beyond(s, runs, from, from + 0.05);
                overFor += window.over > kBoundOverDb ? 0.05 : 0;
                underFor += window.under > kBoundUnderDb ? 0.05 : 0;
            }
            longestOver = std::max(longestOver, overFor);
            longestUnder = std::max(longestUnder, underFor);
        }
        if (!presetCount) continue;
        bounds +=
            Concat("; ", Quoted(preset), ": ", std::to_string(broken), " of ", std::to_string(presetCount),
                   Figure(" beyond, up to %+.1f dB over", over), Figure(" and %.1f dB under", under),
                   Figure(", beyond for up to %.2f s over", longestOver), Figure(" and %.2f s under", longestUnder),
                   Figure("; from %g s after it ", kSettledFromSeconds), std::to_string(unsettled),
                   Figure(" more than %g dB off the run without the switch,", kSettledDb),
                   Figure(" up to %+.1f dB over", settledOver), Figure(" and %.1f dB under", settledUnder));
    }
    PrintRow("`preset.agc.on` false, then true 200 ms later", "speech and music",
             Concat(std::to_string(loud), " of ", std::to_string(count), " over +3 dB; ",
                    Figure("they come back %+.1f", least), Figure(" to %+.1f dB", most),
                    Figure(", over +3 dB for up to %.2f s", longest),
                    Figure("; over 10 s from the switch back, beyond %g dB over the louder", kBoundOverDb),
                    Figure(" or %g dB under the quieter", kBoundUnderDb),
                    " of the runs without the switch and with the AGC off", bounds, skipped));
}

/// What the switch does on speech, window by window over the second after it, against a run that stays in the end
/// state throughout.
struct SwitchOnProgramme {
    /// The best match more than 1 ms from each window's best lag, over the same in the run that stays, the most of any
    /// window: speech matches itself a voice's period on, in either run.
    double secondCopy = 0;
    /// The lag of the window that matches best, of those near where the switch comes to rest but not at it: where the
    /// fade meets the processed sound, before the unprocessed one glides to rest.
    int meetingLag = 0;
    int restLag = 0;  ///< from 1.5 s after the switch to the end
};

SwitchOnProgramme ReadSwitch(const RunLevels& run, const RunLevels& staying, const Programme& programme,
                             double changeSeconds) {
    constexpr int kLongest = kProbeRateHz / 20;
    constexpr int kApartFrames = kProbeRateHz / 1000;  // nearer, the processed sound's own lows and highs differ
    SwitchOnProgramme read;
    read.restLag = LagBehind(run, programme, kLongest, changeSeconds + 1.5, changeSeconds + kAfterSeconds);
    const auto secondCopy = [&](const std::vector<double>& matches, int best) {
        double second = 0;
        for (int lag = 0; lag <= kLongest; ++lag) {
            if (std::abs(lag - best) > kApartFrames) second = std::max(second, matches[static_cast<std::size_t>(lag)]);
        }
        return second;
    };
    const auto bestOf = [](const std::vector<double>& matches) {
        return static_cast<int>(std::ranges::max_element(matches) - matches.begin());
    };
    double meetingMatch = 0;
    read.meetingLag = read.restLag;
    for (double at = changeSeconds; at < changeSeconds + 1; at += 0.025) {
        const auto matches = LagMatches(run, programme, kLongest, at, at + 0.05);
        const auto alike = LagMatches(staying, programme, kLongest, at, at + 0.05);
        const int best = bestOf(matches);
        read.secondCopy = std::max(read.secondCopy, secondCopy(matches, best) - secondCopy(alike, bestOf(alike)));
        // Within the search of the fade, which does not reach a sound of another preset before a load.
        const int fromRest = std::abs(best - read.restLag);
        if (fromRest > 2 && fromRest <= kApartFrames * 3 && matches[static_cast<std::size_t>(best)] > meetingMatch) {
            meetingMatch = matches[static_cast<std::size_t>(best)];
            read.meetingLag = best;
        }
    }
    return read;
}

/// The bypass switch both ways on tones from 220 Hz to 3 kHz, and on speech, alone and with a load between presets of
/// different latencies: a second copy of the programme in the fade, and where each side comes to rest.
void BypassRow(CRuns& runs, const Source& speech, int chunk, std::vector<Source>& tones) {
    constexpr int kTones = 38;
    for (int i = 0; i < kTones; ++i) {
        const double hz = 220 * std::pow(3000.0 / 220, i / (kTones - 1.0));
        tones.push_back({Figure("%.0f Hz", hz), Tone(hz, kToneAmplitude, kToneSeconds), kToneChangeSeconds});
    }
    tones.push_back({"416 Hz", Tone(416, kToneAmplitude, kToneSeconds), kToneChangeSeconds});
    const auto operate = [](bool on) { return SetCommand("settings.general.operate", on ? "true" : "false"); };
    const auto state = [&](const Source& source, bool on, const std::string& preset = kDefaultPreset) {
        return runs.Want(Concat("operate ", on ? "on " : "off ", preset, " ", source.name, " ", std::to_string(chunk)),
                         [&] {
                             return Play{&source.sound, {{FactoryLoad(preset), operate(on)}, {}, true}, chunk};
                         });
    };
    // From `preset` to `to`, loading `load` `loadAfter` seconds after the switch where it is not empty.
    const auto flip = [&](const Source& source, bool to, const std::string& preset = kDefaultPreset,
                          const std::string& load = {}, double loadAfter = 0) {
        return runs.Want(Concat("operate to ", to ? "on " : "off ", preset, " ", load, Figure(" %g", loadAfter), " ",
                                source.name, " ", std::to_string(chunk)),
                         [&] {
                             std::vector<TimedCommand> commands{{Frame(source.changeSeconds), operate(to)}};
                             if (!load.empty()) {
                                 commands.push_back({Frame(source.changeSeconds + loadAfter), FactoryLoad(load)});
                             }
                             return Play{&source.sound, {{FactoryLoad(preset), operate(!to)}, commands, true}, chunk};
                         });
    };
    struct Switch {
        const Source* tone;
        std::size_t change, on, off;
    };
    std::vector<Switch> switches;
    for (const Source& tone : tones) {
        for (const bool to : {false, true})
            switches.push_back({&tone, flip(tone, to), state(tone, true), state(tone, false)});
    }
    // On speech: each way alone, and with a load from a short path to a long one and back.
    struct SpeechSwitch {
        std::string name;
        bool to;
        std::size_t change, steady, plain;  ///< the switch; the end state from the start; the switch without the load
        bool loads;
        std::size_t loadOnly = 0, processed = 0;  ///< the load without the switch; the new preset processing throughout
    };
    std::vector<SpeechSwitch> onSpeech;
    const std::string shortPath = "TZ II - NW16 - Natural", longPath = "Vexmor - Classical Purist (6B Only)";
    for (const bool to : {false, true}) {
        onSpeech.push_back({to ? "on" : "off", to, flip(speech, to), state(speech, to), 0, false});
        for (const auto& [from, load] : {std::pair{shortPath, longPath}, std::pair{longPath, shortPath}}) {
            const std::size_t loadOnly = runs.Want(Concat("operate kept load ", from, " to ", load), [&] {
                return Play{&speech.sound,
                            {{FactoryLoad(from)}, {{Frame(speech.changeSeconds), FactoryLoad(load)}}, true},
                            chunk};
            });
            onSpeech.push_back({Concat(to ? "on" : "off", " with a load to ", Quoted(load)), to,
                                flip(speech, to, from, load), state(speech, to, load), flip(speech, to, load), true,
                                loadOnly, state(speech, true, load)});
            // and with the load into the switch's fade
            for (const double after : {0.15, 0.25}) {
                onSpeech.push_back(
                    {Concat(to ? "on" : "off", " with a load to ", Quoted(load), Figure(" %.2f s later", after)), to,
                     flip(speech, to, from, load, after), state(speech, to, load), 0, false});
            }
        }
    }
    // On the tones: a load into the switch's wait (100 ms out, 140 ms in) and into its fade, each way between the
    // short path and the long one, and the same load without the switch. A load that cancels in the fade dips under
    // the quieter of the runs that stay in either state with either preset.
    struct LoadInSwitch {
        std::string name;
        std::vector<std::size_t> change, first, second, third;  ///< by tone: the run; the runs it is held against
    };
    std::vector<LoadInSwitch> loadsInSwitch;
    const auto wantLoadInSwitch = [&](std::string name, const auto& run, const std::string& from,
                                      const std::string& load, bool unprocessed) {
        LoadInSwitch loads{std::move(name), {}, {}, {}, {}};
        for (const Source& tone : tones) {
            loads.change.push_back(run(tone));
            loads.first.push_back(state(tone, true, from));
            loads.second.push_back(state(tone, true, load));
            loads.third.push_back(unprocessed ? state(tone, false, from) : loads.second.back());
        }
        loadsInSwitch.push_back(std::move(loads));
    };
    for (const auto& [from, load] : {std::pair{shortPath, longPath}, std::pair{longPath, shortPath}}) {
        const std::string way = Concat(" to the ", load == longPath ? "longer" : "shorter", " path");
        for (const bool to : {false, true}) {
            for (const double after : {0.05, 0.15, 0.25}) {
                wantLoadInSwitch(
                    Concat(to ? "on" : "off", Figure(", loaded %.2f s later", after), way),
                    [&](const Source& tone) { return flip(tone, to, from, load, after); }, from, load, true);
            }
        }
        wantLoadInSwitch(
            Concat("the load", way, " alone"),
            [&](const Source& tone) {
                return runs.Want(Concat("operate kept load ", from, " to ", load, " ", tone.name), [&] {
                    return Play{
                        &tone.sound, {{FactoryLoad(from)}, {{Frame(tone.changeSeconds), FactoryLoad(load)}}}, chunk};
                });
            },
            from, load, false);
    }
    const std::size_t speechOn = state(speech, true), speechOff = state(speech, false);
    runs.MakeAll();

    int dips = 0, count = 0;
    double deepest = 0, at416 = 0;
    std::string deepestAt;
    for (const Switch& s : switches) {
        const double dip = DeepestDip(runs[s.change], runs[s.on], runs[s.off], 1);
        if (s.tone->name == "416 Hz") {
            at416 = std::max(at416, dip);
            continue;
        }
        ++count;
        dips += dip > kDipDb;
        if (dip > deepest) deepest = dip, deepestAt = s.tone->name;
    }
    // From 5 s in, where the AGCs have settled.
    const int lagOn = LagBehind(runs[speechOn], speech.sound, kProbeRateHz / 20, 5, 15);
    const int lagOff = LagBehind(runs[speechOff], speech.sound, kProbeRateHz / 20, 5, 15);
    std::string onProgramme;
    for (const SpeechSwitch& s : onSpeech) {
        const auto read = ReadSwitch(runs[s.change], runs[s.steady], speech.sound, speech.changeSeconds);
        const auto steady = LagBehind(runs[s.steady], speech.sound, kProbeRateHz / 20, speech.changeSeconds + 1.5,
                                      speech.changeSeconds + kAfterSeconds);
        onProgramme += Concat("; ", s.name, Figure(": a second copy %+.2f over staying", read.secondCopy));
        if (s.loads && !s.to) {
            const int processed = LagBehind(runs[s.processed], speech.sound, kProbeRateHz / 20,
                                            speech.changeSeconds + 1.5, speech.changeSeconds + kAfterSeconds);
            const auto plain = ReadSwitch(runs[s.plain], runs[s.steady], speech.sound, speech.changeSeconds);
            const auto loadOnly = ReadSwitch(runs[s.loadOnly], runs[s.processed], speech.sound, speech.changeSeconds);
            onProgramme +=
                Concat(Figure(" (%+.2f for the load alone)", loadOnly.secondCopy), ", meets at ",
                       std::to_string(read.meetingLag), " against ", std::to_string(plain.meetingLag),
                       " without the load, where the new preset's processed sound lags ", std::to_string(processed));
        }
        onProgramme += Concat(", rests at ", std::to_string(read.restLag), " against ", std::to_string(steady),
                              " staying, reported ", std::to_string(runs[s.change].latencyFrames));
    }
    // Over the switch's wait and fade and a change begun in them: a load's own course later on is the load's.
    constexpr double kSwitchSeconds = 0.5;
    std::string loadsInFade;
    for (const LoadInSwitch& load : loadsInSwitch) {
        int dipping = 0;
        double worst = 0;
        std::string worstAt;
        for (std::size_t t = 0; t < tones.size(); ++t) {
            // Under the quieter of either preset processing and the unprocessed signal.
            const RunLevels processed = Quieter(runs[load.first[t]], runs[load.second[t]]);
            const double dip = DeepestDip(runs[load.change[t]], processed, runs[load.third[t]], kSwitchSeconds);
            dipping += dip > kDipDb;
            if (dip > worst) worst = dip, worstAt = tones[t].name;
        }
        loadsInFade += Concat("; ", load.name, ": ", std::to_string(dipping), " of ", std::to_string(tones.size()),
                              Figure(", worst %.1f dB", worst), worst > 0 ? Concat(" at ", worstAt) : "");
    }
    PrintRow(
        "`settings.general.operate` false or true", "tones from 220 Hz to 3 kHz; speech",
        Concat(Figure("dips %.1f dB at 416 Hz; ", at416), std::to_string(dips), " of ", std::to_string(count),
               " switches dip more than 6 dB, the deepest ", Figure("%.1f dB", deepest), " at ", deepestAt,
               "; on speech the processed sound lags the input by ", std::to_string(lagOn),
               " frames and the bypassed one by ", std::to_string(lagOff), ", reported latency ",
               std::to_string(runs[speechOn].latencyFrames), " and ", std::to_string(runs[speechOff].latencyFrames),
               " frames", onProgramme, "; on the tones, dipping more than 6 dB",
               Figure(" in the %.1f s after the switch", kSwitchSeconds), loadsInFade));
}

/// A preset loaded while the bypass switch rests in full bypass, then processing switched back on: off 2 s before,
/// the load 1 s later, on speech and music. From 0.5 s after the switch on, over 5 s, the level is held to the bound of
/// a load against the new preset's own run, over and under. Beside it, a load made 0.2 s after the switch on, while
/// the switch still fades in from the unprocessed signal, against both presets' own runs as a load on air is judged,
/// the old preset's run through the same switch: against its run without the switch, the switch's own fade from the
/// quieter unprocessed signal counts as the load's. Both figures are given, and the same loads without the switch.
void BypassRestLoadRow(CRuns& runs, const Source& speech, const Source& music, const std::vector<std::string>& names,
                       int chunk) {
    constexpr double kOffBefore = 2, kJustAfter = 0.2, kHeldSeconds = 5;
    constexpr int kRandomPairs = 12;
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"TZ III - 3x6 - Classical Soft", "TZ III - 3x6 - HF V3"},
        {"Vexmor - Natural", "Vexmor - Rock"},
        {"TZ III - 3x6 - HF V3", "Vexmor - Plutonic! 1"},
        {"TZ II - NW16 - Deep", "Vexmor - Classical Purist (6B Only)"},
        {"Vexmor - Natural", "TZ II - NW16 - Deep"},
    };
    std::mt19937 random(24);
    std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
    while (static_cast<int>(pairs.size()) < 5 + kRandomPairs) {
        const std::size_t from = pick(random), to = pick(random);
        if (from != to) pairs.emplace_back(names[from], names[to]);
    }
    const auto operate = [](bool on) { return SetCommand("settings.general.operate", on ? "true" : "false"); };
    struct Load {
        std::string name;
        std::size_t rest, own, after, plain, first, firstSwitched;
    };
    for (const Source* source : {&speech, &music}) {
        const int on = Frame(source->changeSeconds);
        std::vector<Load> loads;
        for (const auto& [from, to] : pairs) {
            const auto key = [&](const char* what) {
                return Concat(what, from, " to ", to, " ", source->name, " ", std::to_string(chunk));
            };
            const std::size_t rest = WantRestLoad(runs, *source, from, to, chunk);
            const std::size_t after = runs.Want(key("load just after the switch on "), [&] {
                return Play{&source->sound,
                            {.setup = {FactoryLoad(from)},
                             .commands = {{on - Frame(kOffBefore), operate(false)},
                                          {on, operate(true)},
                                          {on + Frame(kJustAfter), FactoryLoad(to)}},
                             .change = 2},
                            chunk};
            });
            const std::size_t plain = runs.Want(key("load at the time of the one after the switch "), [&] {
                return Play{&source->sound, {{FactoryLoad(from)}, {{on + Frame(kJustAfter), FactoryLoad(to)}}}, chunk};
            });
            const std::size_t firstSwitched = runs.Want(key("the switch alone in "), [&] {
                return Play{&source->sound,
                            {.setup = {FactoryLoad(from)},
                             .commands = {{on - Frame(kOffBefore), operate(false)}, {on, operate(true)}},
                             .change = 1},
                            chunk};
            });
            loads.push_back({Concat(from, " to ", to), rest, WantAlone(runs, *source, to, chunk), after, plain,
                             WantAlone(runs, *source, from, chunk), firstSwitched});
        }
        runs.MakeAll();
        const auto broken = [](const Straying& straying) {
            return straying.over > kBoundOverDb || straying.under > kBoundUnderDb;
        };
        int restBroken = 0, afterBroken = 0, afterUnswitched = 0, plainBroken = 0, errors = 0;
        Straying restWorst, afterWorst;
        std::string restOver, restUnder, afterOver, afterUnder;
        for (const Load& load : loads) {
            const Straying rest = AgainstRun(runs[load.rest], runs[load.own], 0.5, 0.5 + kHeldSeconds);
            const Straying after =
                BetweenRuns(runs[load.after], runs[load.firstSwitched], runs[load.own], kAfterSeconds);
            restBroken += broken(rest);
            afterBroken += broken(after);
            afterUnswitched += broken(BetweenRuns(runs[load.after], runs[load.first], runs[load.own], kAfterSeconds));
            plainBroken += broken(BetweenRuns(runs[load.plain], runs[load.first], runs[load.own], kAfterSeconds));
            errors += !runs[load.rest].answered + !runs[load.after].answered;
            if (rest.over > restWorst.over) restWorst.over = rest.over, restOver = load.name;
            if (rest.under > restWorst.under) restWorst.under = rest.under, restUnder = load.name;
            if (after.over > afterWorst.over) afterWorst.over = after.over, afterOver = load.name;
            if (after.under > afterWorst.under) afterWorst.under = after.under, afterUnder = load.name;
        }
        const std::string count = Concat(" of ", std::to_string(loads.size()));
        PrintRow("a load while the bypass switch rests, then processing back on", source->name,
                 Concat(std::to_string(restBroken), count,
                        " break the bound against the new preset's own run from 0.5 s", " after the switch on; worst ",
                        Figure("%+.1f", restWorst.over), " (", restOver, "), ", Figure("-%.1f dB", restWorst.under),
                        " (", restUnder, ")", errors ? Concat("; ", std::to_string(errors), " with an error") : ""));
        PrintRow(
            "a load 0.2 s after processing is switched back on", source->name,
            Concat(std::to_string(afterBroken), count,
                   " break the bound against the old preset's run through the same switch (",
                   std::to_string(afterUnswitched), " against its run without it; the same loads without the switch ",
                   std::to_string(plainBroken), "); worst ", Figure("%+.1f", afterWorst.over), " (", afterOver, "), ",
                   Figure("-%.1f dB", afterWorst.under), " (", afterUnder, ")"));
    }
}

/// The bypass switch both ways in a preset of each mode, on speech, music and tones from 200 Hz to 8 kHz: where the
/// unprocessed signal stands in the fade against the processed sound's own lag and where it rests, the reported
/// latency in both states, a second copy of the programme in the fade, and the dips.
void BypassModesRow(CRuns& runs, const Source& speech, const Source& music, int chunk, int threads,
                    std::vector<Source>& tones) {
    constexpr int kTones = 25;
    constexpr int kLongest = kProbeRateHz / 40;
    // Out, the switch measures its lag for 100 ms, in for 140 ms, then fades for 200 ms.
    constexpr double kFadeFrom = 0.15, kFadeSeconds = 0.18;
    const std::size_t firstTone = tones.size();
    for (int i = 0; i < kTones; ++i) {
        const double hz = 200 * std::pow(8000.0 / 200, i / (kTones - 1.0));
        tones.push_back({Figure("%.0f Hz", hz), Tone(hz, kToneAmplitude, kToneSeconds), kToneChangeSeconds});
    }
    struct Preset {
        std::string name;
        std::vector<std::string> setup;
    };
    std::vector<Preset> presets;
    for (const std::string& name : kStartPresets) {
        presets.push_back({name, {FactoryLoad(name)}});
    }
    for (const ModePreset& mode : PresetOfEachMode()) {
        if (mode.name == "TZ") presets.insert(presets.begin() + 2, {"the default preset in mode TZ", mode.setup});
    }
    const auto operate = [](bool on) { return SetCommand("settings.general.operate", on ? "true" : "false"); };
    const auto state = [&](const Source& source, const Preset& preset, bool on) {
        return runs.Want(
            Concat("operate ", on ? "on " : "off ", preset.name, " ", source.name, " ", std::to_string(chunk)), [&] {
                std::vector<std::string> setup = preset.setup;
                setup.push_back(operate(on));
                return Play{&source.sound, {setup, {}, true}, chunk};
            });
    };
    const auto flip = [&](const Source& source, const Preset& preset, bool to) {
        return runs.Want(
            Concat("operate to ", to ? "on " : "off ", preset.name, " ", source.name, " ", std::to_string(chunk)), [&] {
                std::vector<std::string> setup = preset.setup;
                setup.push_back(operate(!to));
                return Play{&source.sound, {setup, {{Frame(source.changeSeconds), operate(to)}}, true}, chunk};
            });
    };
    struct Switch {
        const Preset* preset;
        const Source* source;
        bool to;
        std::size_t change, on, off;
    };
    std::vector<Switch> switches;
    for (const Preset& preset : presets) {
        for (const Source* source : {&speech, &music}) {
            for (const bool to : {false, true}) {
                switches.push_back({&preset, source, to, flip(*source, preset, to), state(*source, preset, true),
                                    state(*source, preset, false)});
            }
        }
        for (std::size_t t = firstTone; t < tones.size(); ++t) {
            for (const bool to : {false, true}) {
                switches.push_back({&preset, &tones[t], to, flip(tones[t], preset, to), state(tones[t], preset, true),
                                    state(tones[t], preset, false)});
            }
        }
    }
    runs.MakeAll();

    // What each switch on programme shows, read on all threads: the correlations take longer than the runs.
    struct Reading {
        int processed = 0, bypassed = 0, meets = 0;
        int processedThen = 0;  ///< the processed sound's lag over the same time, in the run that stays processed
        SwitchOnProgramme read;
        Straying straying;
    };
    std::vector<Reading> readings(switches.size());
    ForEachOnThreads(switches.size(), threads, [&](std::size_t i) {
        const Switch& s = switches[i];
        if (s.source != &speech && s.source != &music) return;
        const Programme& programme = s.source->sound;
        const double at = s.source->changeSeconds;
        const RunLevels& on = runs[s.on];
        const RunLevels& off = runs[s.off];
        Reading& reading = readings[i];
        // The states' own lags once, on the switch out.
        if (!s.to) {
            reading.processed = LagBehind(on, programme, kLongest, at - 5, at);
            reading.bypassed = LagBehind(off, programme, kLongest, at - 5, at);
        }
        const auto matches = DifferenceMatches(runs[s.change], on, programme, kLongest,
                                               static_cast<std::size_t>((at + kFadeFrom) * kProbeRateHz),
                                               static_cast<std::size_t>((at + kFadeFrom + kFadeSeconds) * kProbeRateHz))
                                 .scaled;
        reading.meets = static_cast<int>(std::ranges::max_element(matches) - matches.begin());
        const auto own = LagMatches(on, programme, kLongest, at + kFadeFrom, at + kFadeFrom + kFadeSeconds);
        reading.processedThen = static_cast<int>(std::ranges::max_element(own) - own.begin());
        reading.read = ReadSwitch(runs[s.change], s.to ? on : off, programme, at);
        reading.straying = BetweenRuns(runs[s.change], on, off, 1);
    });

    std::string figures;
    // Nearer, the first notch of the comb that two copies make lies above 2.4 kHz.
    constexpr int kApartFrames = 10;
    int allDips = 0, allTwice = 0, allApart = 0, toneSwitches = 0, programmeSwitches = 0, farthest = 0;
    for (const Preset& preset : presets) {
        figures += Concat(figures.empty() ? "" : "; ", Quoted(preset.name), ":");
        int dips = 0, count = 0;
        double deepest = 0;
        std::string deepestAt;
        for (std::size_t i = 0; i < switches.size(); ++i) {
            const Switch& s = switches[i];
            if (s.preset != &preset) continue;
            if (s.source == &speech || s.source == &music) {
                if (s.to) continue;  // read with the switch out, which comes first
                const Reading& out = readings[i];
                const Reading& in = readings[i + 1];
                for (const Reading* reading : {&out, &in}) {
                    ++programmeSwitches;
                    const int apart = std::abs(reading->meets - reading->processedThen);
                    allApart += apart > kApartFrames;
                    farthest = std::max(farthest, apart);
                    allTwice += reading->read.secondCopy > 0.1;
                }
                figures += Concat(" on ", s.source == &speech ? "speech" : "music", " processed ",
                                  std::to_string(out.processed), ", bypassed ", std::to_string(out.bypassed),
                                  ", reported ", std::to_string(runs[s.on].latencyFrames), " and ",
                                  std::to_string(runs[s.off].latencyFrames));
                for (const Reading* reading : {&out, &in}) {
                    figures += Concat(reading == &in ? ", in" : ", out", " meets at ", std::to_string(reading->meets),
                                      " the processed sound at ", std::to_string(reading->processedThen), " rests at ",
                                      std::to_string(reading->read.restLag),
                                      Figure(", a second copy %+.2f", reading->read.secondCopy),
                                      Figure(", %.1f dB under the quieter state", reading->straying.under));
                }
                figures += ";";
                continue;
            }
            const double dip = DeepestDip(runs[s.change], runs[s.on], runs[s.off], 1);
            ++count, ++toneSwitches;
            dips += dip > kDipDb;
            if (dip > deepest) deepest = dip, deepestAt = Concat(s.source->name, s.to ? " in" : " out");
        }
        allDips += dips;
        figures += Concat(" on the tones ", std::to_string(dips), " of ", std::to_string(count),
                          Figure(" dip more than 6 dB, the deepest %.1f dB", deepest),
                          deepest > 0 ? Concat(" (", deepestAt, ")") : "");
    }
    PrintRow(
        "`settings.general.operate` false or true in each mode", "speech, music, tones from 200 Hz to 8 kHz",
        Concat(std::to_string(allDips), " of ", std::to_string(toneSwitches),
               " switches on the tones dip more than 6 dB; on programme ", std::to_string(allApart), " of ",
               std::to_string(programmeSwitches), " fade with the unprocessed signal more than ",
               std::to_string(kApartFrames), " frames from the processed sound, at most ", std::to_string(farthest),
               " frames; ", std::to_string(allTwice), " with a second copy over +0.1; lags in frames: ", figures));
}

/// The most insert points a plug-in can run at: one bit each.
constexpr int kInsertPoints = 5;

/// What the probe's plug-in holds and has seen on the thread that plays one run, which is also that run's audio
/// thread. At each insert point it works at, it holds the signal back by its own frames in a ring of its own: what it
/// returns then depends on every chunk before, so a chunk given twice, skipped or out of order, or a ring that starts
/// again, is heard.
struct InsertWatch {
    int chunkFrames = 0;  ///< 0 outside a run
    std::uint32_t delayFrames = 0;
    std::array<std::vector<float>, kInsertPoints> rings;  ///< by the insert point's bit, interleaved
    std::array<std::size_t, kInsertPoints> positions{};
    std::array<std::int64_t, kInsertPoints> calls{};
    const void* process = nullptr;  ///< the plug-in's part of the instance, from its first call
    std::int64_t strays = 0;        ///< calls outside a run, at no known insert point or for another part
};
thread_local InsertWatch tInsertWatch;

void DelayingInsert(void* process, float* in, float* out, std::uint32_t point) {
    InsertWatch& watch = tInsertWatch;
    const int bit = std::countr_zero(point);
    if (!watch.chunkFrames || bit >= kInsertPoints || (watch.process && watch.process != process)) {
        ++watch.strays;
        return;
    }
    watch.process = process;
    ++watch.calls[static_cast<std::size_t>(bit)];
    std::vector<float>& ring = watch.rings[static_cast<std::size_t>(bit)];
    if (ring.empty()) return;  // no delay: the signal as it came
    std::size_t& at = watch.positions[static_cast<std::size_t>(bit)];
    for (int i = 0; i < kChannels * watch.chunkFrames; ++i) {
        const float given = in[i];
        out[i] = ring[at];
        ring[at] = given;
        at = at + 1 == ring.size() ? 0 : at + 1;
    }
}

/// A plug-in at one or more insert points, each holding the signal back by `delayFrames`.
struct PluginKind {
    const char* name;
    int points;  ///< PLUGIN_INSERTPOS bits, or none for the chain alone
    std::uint32_t delayFrames;
    bool reports = true;  ///< whether it says how far it holds the sound back

    std::uint32_t Latency() const { return delayFrames * static_cast<std::uint32_t>(std::popcount(unsigned(points))); }
};

/// The latency a plug-in reports is a constant of its table; these are the ones the kinds below need.
template <std::uint32_t kFrames>
std::uint32_t ReportedLatency(void*) {
    return kFrames;
}

constexpr std::uint32_t kShortDelay = 100;  // host frames, within the 128 that the chain seeks a plug-in's delay over
constexpr std::uint32_t kLongDelay = 480;   // 10 ms, beyond that
constexpr std::uint32_t kLongerDelay = 2000;
constexpr std::uint32_t kLongestDelay = 8000;  // 167 ms

std::uint32_t (*LatencyFunction(std::uint32_t frames))(void*) {
    switch (frames) {
        case kShortDelay:
            return ReportedLatency<kShortDelay>;
        case 2 * kShortDelay:
            return ReportedLatency<2 * kShortDelay>;
        case kInsertPoints* kShortDelay:
            return ReportedLatency<kInsertPoints * kShortDelay>;
        case kLongDelay:
            return ReportedLatency<kLongDelay>;
        case kLongerDelay:
            return ReportedLatency<kLongerDelay>;
        case kLongestDelay:
            return ReportedLatency<kLongestDelay>;
        default:
            throw std::logic_error("no reported latency of that length");
    }
}

/// A copy of the gain plug-in at the insert points of `kind`, its audio the probe's delay. Each copy is a library of
/// its own, with its own table.
class CPlugin {
public:
    explicit CPlugin(const PluginKind& kind)
        : kind_(kind),
          path_(std::filesystem::temp_directory_path() /
                Concat("vantik-probe-", std::to_string(getpid()), "-", std::to_string(kind.points), "-",
                       std::to_string(kind.delayFrames), "-", std::to_string(kind.reports), ".so")),
          code_((std::filesystem::copy_file(GAIN_PLUGIN, path_, std::filesystem::copy_options::overwrite_existing),
                 path_)) {
        PluginFunctionTable** table = code_.Find<PluginFunctionTable*>("gainPluginTable");
        if (!table) throw std::runtime_error("no gain plug-in");
        (*table)->insert_points = static_cast<std::uint8_t>(kind.points);
        // It works on chunks of any size it is given; the list it states leaves out some that hosts use.
        (*table)->GetPossibleChunkSizeInFrames = [] {
            static const std::uint32_t kSizes[] = {32, 64, 256, 0};
            return kSizes;
        };
        (*table)->ProcessInsert = DelayingInsert;
        if (kind.delayFrames && kind.reports) (*table)->GetLatency = LatencyFunction(kind.Latency());
    }
    CPlugin(const CPlugin&) = delete;
    CPlugin& operator=(const CPlugin&) = delete;
    ~CPlugin() { std::filesystem::remove(path_); }

    /// At a gain other than unity it counts as active, so that what it returns replaces the signal.
    void Into(ProgrammeRun& run, int chunkFrames) const {
        run.parameters = {{"TARVEX_PLUGINS", Concat("g=", path_.string(), "|")},
                          {"TARVEX_PLUGINS_NODEFAULT", "1"},
                          {"GAIN_PERCENT", "99"}};
        run.starting = [chunkFrames, delay = kind_.delayFrames, points = kind_.points] {
            InsertWatch& watch = tInsertWatch;
            watch = {};
            watch.chunkFrames = chunkFrames;
            watch.delayFrames = delay;
            for (int bit = 0; bit < kInsertPoints; ++bit) {
                if (points & (1 << bit)) watch.rings[static_cast<std::size_t>(bit)].assign(kChannels * delay, 0.0f);
            }
        };
        run.finished = [] {
            InsertWatch& watch = tInsertWatch;
            std::vector<std::int64_t> counts(watch.calls.begin(), watch.calls.end());
            counts.push_back(watch.strays);
            watch = {};
            return counts;
        };
    }

private:
    PluginKind kind_;
    std::filesystem::path path_;
    platform::CDynamicLibrary code_;
};

/// Loads between presets of different sound with a plug-in inside the path, and without, at each chunk size: on a
/// 440 Hz tone, what the change leaves above 6 kHz against what each preset alone leaves there; on a tone, speech and
/// music, the level against the bound of a load; how often the plug-in was given each chunk at each of its insert
/// points; and the latency reported against the lag of the output on speech.
void PluginRow(CRuns& runs, const std::vector<int>& chunks, int threads, const Source& speech, const Source& music,
               std::vector<Source>& tones, const std::vector<std::string>& only) {
    constexpr double kMarginDb = 10;
    constexpr double kQuietDb = -60;
    tones.push_back({"440 Hz", Tone(440, kToneAmplitude, kToneSeconds), kToneChangeSeconds});
    tones.push_back({"700 Hz inverted", RightInverted(Tone(700, kToneAmplitude, kToneSeconds)), kToneChangeSeconds});
    // The tone on which clicks are read, and one in anti-phase, on which the fades' dips are.
    const Source* const sources[] = {&tones[tones.size() - 2], &speech, &music, &tones.back()};
    const std::pair<const char*, const char*> kLoads[] = {{kDefaultPreset, "TZ II - NW16 - Natural"},
                                                          {kDefaultPreset, "TZ II - NW16 - Deep"},
                                                          {"TZ II - NW16 - Deep", kDefaultPreset},
                                                          {kDefaultPreset, "Vexmor - AC Loud"}};
    constexpr int kBeforeInput = PLUGIN_INSERTPOS_BEFOREINPUT, kInput = PLUGIN_INSERTPOS_INPUT;
    constexpr int kBeforeClip = PLUGIN_INSERTPOS_BEFORECLIP, kBeforeOutput = PLUGIN_INSERTPOS_BEFOREOUTPUT;
    constexpr int kOutput = PLUGIN_INSERTPOS_OUTPUT;
    constexpr int kEvery = (1 << kInsertPoints) - 1;
    // Every insert point, passing the sound through, late by a delay it reports, and late by one it does not.
    const PluginKind kKinds[] = {
        {"none", 0, 0},
        {"BEFOREINPUT", kBeforeInput, 0},
        {"INPUT", kInput, 0},
        {"BEFORECLIP", kBeforeClip, 0},
        {"BEFOREOUTPUT", kBeforeOutput, 0},
        {"OUTPUT", kOutput, 0},
        {"BEFORECLIP and BEFOREOUTPUT", kBeforeClip | kBeforeOutput, 0},
        {"BEFOREINPUT, 100 frames late", kBeforeInput, kShortDelay},
        {"INPUT, 100 frames late", kInput, kShortDelay},
        {"BEFORECLIP, 100 frames late", kBeforeClip, kShortDelay},
        {"BEFOREOUTPUT, 100 frames late", kBeforeOutput, kShortDelay},
        {"OUTPUT, 100 frames late", kOutput, kShortDelay},
        {"BEFORECLIP and BEFOREOUTPUT, 100 frames late at each", kBeforeClip | kBeforeOutput, kShortDelay},
        {"every insert point, 100 frames late at each", kEvery, kShortDelay},
        {"BEFORECLIP, 480 frames late", kBeforeClip, kLongDelay},
        {"BEFORECLIP, 2000 frames late", kBeforeClip, kLongerDelay},
        {"BEFORECLIP, 8000 frames late", kBeforeClip, kLongestDelay},
        {"BEFOREINPUT, 480 frames late, reporting nothing", kBeforeInput, kLongDelay, false},
        {"INPUT, 480 frames late, reporting nothing", kInput, kLongDelay, false},
        {"BEFORECLIP, 480 frames late, reporting nothing", kBeforeClip, kLongDelay, false},
        {"BEFORECLIP, 2000 frames late, reporting nothing", kBeforeClip, kLongerDelay, false},
        {"BEFORECLIP, 8000 frames late, reporting nothing", kBeforeClip, kLongestDelay, false},
        {"BEFOREOUTPUT, 480 frames late, reporting nothing", kBeforeOutput, kLongDelay, false},
        {"OUTPUT, 480 frames late, reporting nothing", kOutput, kLongDelay, false},
    };
    // A word that names a kind runs that kind alone beside the chain without a plug-in; none runs them all.
    const auto named = [&](const PluginKind& kind) { return std::ranges::find(only, kind.name) != only.end(); };
    const bool picked = std::ranges::any_of(kKinds, named);
    std::vector<std::unique_ptr<CPlugin>> plugins;
    struct Load {
        const PluginKind* kind;
        const Source* source;
        int chunk;
        std::string name;
        std::size_t change, first, second;
    };
    std::vector<Load> loads;
    std::vector<std::size_t> lagRuns;  // by kind: the default preset alone on speech, its output kept
    std::vector<const PluginKind*> kinds;
    for (const PluginKind& kind : kKinds) {
        if (!picked || !kind.points || named(kind)) kinds.push_back(&kind);
    }
    for (const PluginKind* const each : kinds) {
        const PluginKind& kind = *each;
        plugins.push_back(kind.points ? std::make_unique<CPlugin>(kind) : nullptr);
        const CPlugin* plugin = plugins.back().get();
        for (const int chunk : chunks) {
            for (const Source* source : sources) {
                const auto play = [&](const std::string& key, ProgrammeRun run) {
                    return runs.Want(
                        Concat("plug-in ", kind.name, " ", key, " ", source->name, " ", std::to_string(chunk)), [&] {
                            run.measureResidue = source == sources[0];
                            if (plugin) plugin->Into(run, chunk);
                            return Play{&source->sound, run, chunk};
                        });
                };
                for (const auto& [from, to] : kLoads) {
                    loads.push_back({&kind, source, chunk, Concat(Quoted(from), " to ", Quoted(to)),
                                     play(Concat(from, " to ", to),
                                          {{FactoryLoad(from)}, {{Frame(source->changeSeconds), FactoryLoad(to)}}}),
                                     play(from, {{FactoryLoad(from)}}), play(to, {{FactoryLoad(to)}})});
                }
                if (source == &speech && chunk == chunks.front()) {
                    lagRuns.push_back(play("kept", {{FactoryLoad(kDefaultPreset)}, {}, true}));
                }
            }
        }
    }
    runs.MakeAll();
    // Where the output lies behind the programme, from 5 s in, where the AGCs have settled; up to 50 ms beyond the
    // plug-in's own delay, which is as long as 8000 frames in the longest kind.
    std::vector<int> lags(lagRuns.size());
    ForEachOnThreads(lagRuns.size(), threads, [&](std::size_t i) {
        const int longest = kProbeRateHz / 20 + static_cast<int>(kinds[i]->Latency());
        lags[i] = LagBehind(runs[lagRuns[i]], speech.sound, longest, 5, 10);
    });
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const PluginKind& kind = *kinds[k];
        int clicks = 0, count = 0, unseen = 0, runsCounted = 0;
        double worst = -1e9, worstDbfs = -200;
        std::string worstLoad, byChunk, levels, clicking;
        for (const int chunk : chunks) {
            int chunkClicks = 0;
            for (const Load& load : loads) {
                if (load.kind != &kind || load.chunk != chunk || load.source != sources[0]) continue;
                const RunLevels& run = runs[load.change];
                const double residue = ResidueAfter(run, run.changeFrame, 0, 1);
                const double steady = std::max(ResidueAfter(runs[load.first], run.changeFrame, 0, 1),
                                               ResidueAfter(runs[load.second], run.changeFrame, 0, 1));
                ++count;
                const bool click = residue > steady + kMarginDb && residue > kQuietDb;
                clicks += click, chunkClicks += click;
                if (click) {
                    clicking += Concat(clicking.empty() ? "" : ", ", load.name, " at chunk ", std::to_string(chunk),
                                       Figure(" (%.1f dBFS", residue), Figure(" against %.1f)", steady));
                }
                if (residue - steady > worst) {
                    worst = residue - steady, worstDbfs = residue;
                    worstLoad = Concat(load.name, " at chunk ", std::to_string(chunk));
                }
            }
            byChunk +=
                Concat(byChunk.empty() ? "" : ", ", std::to_string(chunkClicks), " at chunk ", std::to_string(chunk));
        }
        int failed = 0;
        for (const Source* source : sources) {
            const bool tone = source == sources[0] || source == sources[3];
            int broken = 0, pairs = 0, dipping = 0;
            Straying most;
            double deepest = 0;
            std::string overLoad, underLoad, deepestLoad;
            for (const Load& load : loads) {
                if (load.kind != &kind || load.source != source) continue;
                const RunLevels& run = runs[load.change];
                const Straying straying =
                    BetweenRuns(run, runs[load.first], runs[load.second], tone ? kToneSeconds : kAfterSeconds);
                if (source == sources[3]) {
                    const double dip = DeepestDip(run, runs[load.first], runs[load.second], 1);
                    dipping += dip > kDipDb;
                    if (dip > deepest)
                        deepest = dip, deepestLoad = Concat(load.name, " at chunk ", std::to_string(load.chunk));
                }
                ++pairs;
                broken += straying.over > kBoundOverDb || straying.under > kBoundUnderDb;
                failed += !run.answered;
                const std::string at = Concat(load.name, " at chunk ", std::to_string(load.chunk));
                if (straying.over > most.over) most.over = straying.over, overLoad = at;
                if (straying.under > most.under) most.under = straying.under, underLoad = at;
                // Every run the plug-in took part in, the load's and the presets' own.
                for (const std::size_t index : {load.change, load.first, load.second}) {
                    if (!kind.points) continue;
                    const std::vector<std::int64_t>& counts = runs[index].counts;
                    const std::int64_t chunksPlayed =
                        static_cast<std::int64_t>(source->sound.size() / kChannels) / load.chunk;
                    bool once = counts.size() == kInsertPoints + 1 && counts.back() == 0;
                    for (int bit = 0; once && bit < kInsertPoints; ++bit) {
                        once = counts[static_cast<std::size_t>(bit)] == (kind.points & (1 << bit) ? chunksPlayed : 0);
                    }
                    ++runsCounted;
                    unseen += !once;
                }
            }
            levels +=
                Concat("; ", source == sources[0] ? "the tone" : source->name, ": ", std::to_string(broken), " of ",
                       std::to_string(pairs), " leave the level bound", Figure(", up to %+.1f dB over", most.over),
                       most.over > 0 ? Concat(" (", overLoad, ")") : "", Figure(" and %.1f dB under", most.under),
                       most.under > 0 ? Concat(" (", underLoad, ")") : "");
            if (source == sources[3]) {
                levels +=
                    Concat(", ", std::to_string(dipping), " of ", std::to_string(pairs),
                           Figure(" dip more than 6 dB in the second after the load, the deepest %.1f dB", deepest),
                           deepest > 0 ? Concat(" (", deepestLoad, ")") : "");
            }
        }
        const RunLevels& kept = runs[lagRuns[k]];
        PrintRow(
            Concat("loads with a plug-in at ", kind.name), "440 Hz tone, speech, music, 700 Hz in anti-phase",
            Concat(std::to_string(clicks), " of ", std::to_string(count), " loads on the tone click (", byChunk,
                   "): up to ", Figure("%+.0f dB over the steady residue", worst), Figure(", at %.1f dBFS", worstDbfs),
                   " (", worstLoad, ")", clicking.empty() ? "" : Concat("; clicking: ", clicking), levels,
                   kind.points
                       ? Concat("; given each chunk once at each of its insert points, by one part, in ",
                                std::to_string(runsCounted - unseen), " of ", std::to_string(runsCounted), " runs")
                       : "",
                   "; on speech at chunk ", std::to_string(chunks.front()), " the latency reported ",
                   std::to_string(kept.latencyFrames), " frames (", std::to_string(kind.reports ? kind.Latency() : 0),
                   " of them the plug-in's), the output lags ", std::to_string(lags[k]),
                   failed ? Concat("; ", std::to_string(failed), " HAD AN ERROR") : ""));
    }
}

/// Loads on a 700 Hz tone with the right channel inverted, on the left channel only, and in phase: from the default
/// preset and from a preset of each other mode, to every other preset.
void AntiPhaseRow(CRuns& runs, const std::vector<std::string>& names, int chunk, std::vector<Source>& tones) {
    const Programme tone = Tone(700, kToneAmplitude, kToneSeconds);
    tones.push_back({"700 Hz inverted", RightInverted(tone), kToneChangeSeconds});
    tones.push_back({"700 Hz", tone, kToneChangeSeconds});
    tones.push_back({"700 Hz left only", LeftOnly(tone), kToneChangeSeconds});
    const Source* const sources[] = {&tones[tones.size() - 3], &tones[tones.size() - 2], &tones.back()};
    const char* const kSourceNames[] = {"right inverted", "in phase", "left only"};
    struct Load {
        std::string from, to;
        std::size_t change, first, second;
    };
    std::vector<Load> loads[3];
    for (const std::string& from : kStartPresets) {
        for (const std::string& to : names) {
            if (to == from) continue;
            for (int k = 0; k < 3; ++k) {
                loads[k].push_back({from, to, WantLoad(runs, *sources[k], from, to, chunk),
                                    WantAlone(runs, *sources[k], from, chunk),
                                    WantAlone(runs, *sources[k], to, chunk)});
            }
        }
    }
    runs.MakeAll();
    int dips[2] = {};
    std::size_t counts[2] = {};
    double ac = 0;
    std::string others;
    for (int k = 0; k < 3; ++k) {
        int dipping = 0;
        double deepest = 0;
        std::string deepestLoad;
        for (const Load& load : loads[k]) {
            const double dip = DeepestDip(runs[load.change], runs[load.first], runs[load.second], 1);
            if (k < 2 && load.from == kDefaultPreset) {
                dips[k] += dip > kDipDb;
                ++counts[k];
                if (k == 0 && load.to == "Vexmor - AC Loud") ac = dip;
            }
            dipping += dip > kDipDb;
            if (dip > deepest) deepest = dip, deepestLoad = Concat(Quoted(load.from), " to ", Quoted(load.to));
        }
        others += Concat("; ", kSourceNames[k], ", from each of ", std::to_string(std::size(kStartPresets)),
                         " presets: ", std::to_string(dipping), " of ", std::to_string(loads[k].size()),
                         Figure(" dip more than 6 dB, the deepest %.1f dB", deepest),
                         deepest > 0 ? Concat(" (", deepestLoad, ")") : "");
    }
    PrintRow(Concat(Quoted(kDefaultPreset), " to \"Vexmor - AC Loud\""), "700 Hz tone with the right channel inverted",
             Concat(Figure("dips %.1f dB in the fade; ", ac), std::to_string(dips[0]), " of ",
                    std::to_string(counts[0]), " such loads dip more than 6 dB, against ", std::to_string(dips[1]),
                    " of ", std::to_string(counts[1]), " in phase", others));
}

/// The loudness control switched off, and on again 3 or 10 s later, in a preset of each mode: with its target edited
/// up (-24 to -10 LUFS) or down (-10 to -24) as it is switched off, and with another preset, whose control is off,
/// loaded in its place, which then switches it on: one with the preset's own target and speeds, and one with the
/// same target and speeds as before, so that the load is told apart from the edit. From 0.5 s after the switch back
/// each is held within 1.5 dB of the run with the control on throughout, through the same edit or load; the loads
/// also against the run of the preset loaded with its control on from the start, where it would stand had it run
/// all along.
void LoudnessRows(CRuns& runs, const Source& speech, const Source& music, int chunk) {
    constexpr double kOffForSeconds[] = {3, 10};
    constexpr int kTimes = 2;
    constexpr double kSettledFromSeconds = 0.5;
    constexpr double kSettledDb = 1.5;
    std::mt19937 random(128);
    const auto target = [](int lufs) { return SetCommand("preset.r128.target", std::to_string(lufs)); };
    const auto on = [](bool value) { return SetCommand("preset.r128.on", value ? "true" : "false"); };
    const auto speeds = [](std::vector<std::string>& commands) {
        commands.push_back(SetCommand("preset.r128.attack", "0.7"));
        commands.push_back(SetCommand("preset.r128.release", "0.4"));
    };
    struct Kind {
        std::string name;
        int from, to;  ///< the targets before and after, LUFS; 0 after a load leaves the loaded preset's own
        bool loads;
    };
    const Kind kinds[] = {
        {"target -24 edited to -10 while off", -24, -10, false},
        {"target -10 edited to -24 while off", -10, -24, false},
        {"target -24, another preset loaded while off", -24, 0, true},
        {"target -24, another preset with the same target and speeds loaded while off", -24, -24, true}};
    struct Case {
        std::size_t kind;
        double offFor;
        std::size_t change, without, own;
    };
    std::vector<Case> cases;
    const std::vector<ModePreset> presets = PresetOfEachMode();
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        const Kind& kind = kinds[k];
        for (const double offFor : kOffForSeconds) {
            for (std::size_t p = 0; p < presets.size(); ++p) {
                std::vector<std::string> setup = presets[p].setup;
                setup.push_back(on(true));
                setup.push_back(target(kind.from));
                // The preset loaded: the next mode's, with its control off until it is switched on.
                const ModePreset& next = presets[(p + 1) % presets.size()];
                std::vector<std::string> load = next.setup;
                load.push_back(on(false));
                if (kind.loads && kind.to != 0) {
                    speeds(setup);
                    load.push_back(target(kind.to));
                    speeds(load);
                }
                for (const Source* source : {&speech, &music}) {
                    const double seconds = static_cast<double>(source->sound.size()) / kChannels / kProbeRateHz;
                    std::uniform_real_distribution<double> when(2, seconds - offFor - kAfterSeconds);
                    std::size_t own = 0;
                    if (kind.loads) {
                        std::vector<std::string> alone = load;
                        alone.push_back(on(true));
                        own = runs.Want(Concat("loudness own ", next.name, " ", source->name, Figure(" %g ", kind.to),
                                               std::to_string(chunk)),
                                        [&, alone] {
                                            return Play{&source->sound, {alone}, chunk};
                                        });
                    }
                    for (int i = 0; i < kTimes; ++i) {
                        const double at = std::round(when(random) * 100) / 100;
                        const auto key = Concat(kind.name, " ", presets[p].name, " ", source->name, Figure(" %g", at),
                                                Figure(" %g ", offFor), std::to_string(chunk));
                        std::vector<TimedCommand> switched, kept;
                        if (kind.loads) {
                            for (const std::string& command : load) {
                                switched.push_back({Frame(at), command});
                                kept.push_back({Frame(at), command});
                            }
                            kept.push_back({Frame(at), on(true)});
                        } else {
                            switched = {{Frame(at), on(false)}, {Frame(at), target(kind.to)}};
                            kept = {{Frame(at), target(kind.to)}};
                        }
                        switched.push_back({Frame(at + offFor), on(true)});
                        const std::size_t change = runs.Want(Concat("loudness ", key), [&, setup, switched] {
                            return Play{&source->sound, {setup, switched}, chunk};
                        });
                        const std::size_t without = runs.Want(Concat("loudness kept ", key), [&, setup, kept] {
                            return Play{&source->sound, {setup, kept}, chunk};
                        });
                        cases.push_back({k, offFor, change, without, own});
                    }
                }
            }
        }
    }
    runs.MakeAll();
    for (std::size_t first = 0; first < cases.size();) {
        std::size_t end = first;
        int broken = 0, count = 0, brokenOwn = 0;
        double over = 0, under = 0, ownOver = 0, ownUnder = 0;
        for (; end < cases.size() && cases[end].kind == cases[first].kind && cases[end].offFor == cases[first].offFor;
             ++end) {
            const Case& c = cases[end];
            const double from = c.offFor + kSettledFromSeconds, to = c.offFor + kAfterSeconds;
            const Straying settled = AgainstRun(runs[c.change], runs[c.without], from, to);
            ++count;
            broken += settled.over > kSettledDb || settled.under > kSettledDb;
            over = std::max(over, settled.over);
            under = std::max(under, settled.under);
            if (kinds[c.kind].loads) {
                const Straying own = AgainstRun(runs[c.change], runs[c.own], from, to);
                brokenOwn += own.over > kSettledDb || own.under > kSettledDb;
                ownOver = std::max(ownOver, own.over);
                ownUnder = std::max(ownUnder, own.under);
            }
        }
        const Case& c = cases[first];
        PrintRow(Concat("`preset.r128.on` false, then true ", Figure("%g s later", c.offFor), ", ", kinds[c.kind].name),
                 "speech and music, stereo",
                 Concat(std::to_string(broken), " of ", std::to_string(count),
                        Figure(" more than %g dB off the run with it on throughout", kSettledDb),
                        Figure(" from %g s after the switch back", kSettledFromSeconds),
                        Figure("; up to %+.1f dB over", over), Figure(" and %.1f dB under", under),
                        kinds[c.kind].loads
                            ? Concat("; against the run of the preset loaded, with it on from the start: ",
                                     std::to_string(brokenOwn), Figure(" more than %g dB off,", kSettledDb),
                                     Figure(" up to %+.1f dB over", ownOver), Figure(" and %.1f dB under", ownUnder))
                            : ""));
        first = end;
    }
    std::fflush(stdout);
}

// A stage switched back on has come in by this long after it, and from then on keeps within this of the run
// without the switch.
constexpr double kSettledFromSeconds = 0.5;
constexpr double kSettledDb = 1.5;

/// Every stage whose switch a client may set, switched off and back on in a preset of each mode where it runs:
/// off for 0.2 s and for 3 s, at times drawn over the programme, on speech and on music. Once the way back in is
/// over, from 0.5 s after the switch back on, the level stays within the bound of the run without the switch.
void StageRows(CRuns& runs, const Source& speech, const Source& music, int chunk) {
    constexpr double kOffForSeconds[] = {0.2, 3};
    constexpr int kTimes = 3;  // switch times for each stage, preset, rest and programme
    const std::vector<ClientField> fields = ClientFields();
    std::mt19937 random(23);
    struct Case {
        std::string stage, preset, source;
        double at, offFor;
        std::size_t change, without;
    };
    std::vector<Case> cases;
    for (const ClientField& field : fields) {
        const auto steps = Split(field.path, '.');
        if (field.kind != ClientField::Kind::Switch || steps.size() != 3 || steps[0] != "preset" || steps[2] != "on") {
            continue;
        }
        for (const double offFor : kOffForSeconds) {
            for (const ModePreset& preset : PresetOfEachMode()) {
                // Where the stage runs: its own switch on and, for an AGC, that one in use.
                std::vector<std::string> setup = preset.setup;
                for (std::string& command : MakeActing(field, fields, ModelAfter(setup))) setup.push_back(command);
                setup.push_back(SetCommand(field.path, "true"));
                for (const Source* source : {&speech, &music}) {
                    const double seconds = static_cast<double>(source->sound.size()) / kChannels / kProbeRateHz;
                    std::uniform_real_distribution<double> when(2, seconds - offFor - kAfterSeconds);
                    const std::size_t without = runs.Want(Concat("stage setup ", field.path, " ", preset.name, " ",
                                                                 source->name, " ", std::to_string(chunk)),
                                                          [&, setup] {
                                                              return Play{&source->sound, {setup}, chunk};
                                                          });
                    for (int i = 0; i < kTimes; ++i) {
                        const double at = std::round(when(random) * 100) / 100;
                        const std::size_t change =
                            runs.Want(Concat("stage ", field.path, " ", preset.name, " ", source->name, " ",
                                             Figure("%g", at), " ", Figure("%g", offFor), " ", std::to_string(chunk)),
                                      [&, setup, at] {
                                          return Play{&source->sound,
                                                      {setup,
                                                       {{Frame(at), SetCommand(field.path, "false")},
                                                        {Frame(at + offFor), SetCommand(field.path, "true")}}},
                                                      chunk};
                                      });
                        cases.push_back({field.path, preset.name, source->name, at, offFor, change, without});
                    }
                }
            }
        }
    }
    runs.MakeAll();
    // One line for each stage and rest: how many of its cases stray past the bound, and the worst of them.
    int failing = 0, total = 0;
    for (std::size_t first = 0; first < cases.size();) {
        std::size_t end = first;
        int broken = 0, count = 0;
        double over = 0, under = 0;
        std::string overAt, underAt, strays;
        for (; end < cases.size() && cases[end].stage == cases[first].stage && cases[end].offFor == cases[first].offFor;
             ++end) {
            const Case& c = cases[end];
            const Straying settled =
                AgainstRun(runs[c.change], runs[c.without], c.offFor + kSettledFromSeconds, c.offFor + kAfterSeconds);
            ++count;
            const bool strayed = settled.over > kSettledDb || settled.under > kSettledDb;
            broken += strayed;
            const std::string where = Concat(Quoted(c.preset), ", ", c.source, Figure(", at %g s", c.at));
            if (strayed)
                strays +=
                    Concat(Figure("    %+.1f", settled.over), Figure(" / -%.1f dB: ", settled.under), where, "\n");
            if (settled.over > over) over = settled.over, overAt = where;
            if (settled.under > under) under = settled.under, underAt = where;
        }
        const Case& c = cases[first];  // the cases of one stage and rest lie together
        failing += broken > 0;
        ++total;
        PrintRow(Concat("`", c.stage, "` false, then true ", Figure("%g s later", c.offFor)),
                 "speech and music, stereo",
                 Concat(broken ? "**fails**: " : "", std::to_string(broken), " of ", std::to_string(count),
                        Figure(" more than %g dB off the run without the switch", kSettledDb),
                        Figure(" from %g s after the switch back", kSettledFromSeconds),
                        Figure("; up to %+.1f dB over", over), overAt.empty() ? "" : Concat(" (", overAt, ")"),
                        Figure(" and %.1f dB under", under), underAt.empty() ? "" : Concat(" (", underAt, ")")));
        // Each case that strays, so that it can be played again alone.
        std::fputs(strays.c_str(), stdout);
        first = end;
    }
    PrintRow("every stage switched off and on", "speech and music, stereo",
             Concat(std::to_string(failing), " of ", std::to_string(total), " stage and rest rows fail"));
    std::fflush(stdout);
}

/// A change between two states, by the runs made of it.
struct BetweenCase {
    std::string name;
    std::size_t change, from, to;  ///< the run with the change and the two states' own
};

/// Prints how many of `cases` break the bound between their two states' own runs, the worst, and each that does.
void PrintBetweenRow(const CRuns& runs, const std::vector<BetweenCase>& cases, const std::string& change,
                     const std::string& programme) {
    int broken = 0;
    double over = 0, under = 0;
    std::string strays;
    for (const BetweenCase& c : cases) {
        const Straying straying = BetweenRuns(runs[c.change], runs[c.from], runs[c.to], kAfterSeconds);
        over = std::max(over, straying.over), under = std::max(under, straying.under);
        if (straying.over > kBoundOverDb || straying.under > kBoundUnderDb || !runs[c.change].answered) {
            ++broken;
            strays += Concat(Figure("    %+.1f", straying.over), Figure(" / -%.1f dB: ", straying.under), c.name,
                             runs[c.change].answered ? "" : " (a command failed)", "\n");
        }
    }
    PrintRow(change, programme,
             Concat(broken ? "**fails**: " : "", std::to_string(broken), " of ", std::to_string(cases.size()),
                    " break the bound", Figure("; up to %+.1f dB over", over), Figure(" and %.1f dB under", under)));
    std::fputs(strays.c_str(), stdout);
    std::fflush(stdout);
}

/// The input highpass moved alone, as a load and as an edit typed in one command, between every two of its states
/// (off, the ends and the middle of its range, and the default), in a preset of each mode, on speech and music in
/// stereo and mono: how many break the bound of the two states' own runs, and the worst.
void HighpassRow(CRuns& runs, const Source& speech, const Source& music, int chunk) {
    const std::vector<std::string> states = {"off", "10", "30", "105", "200"};
    const auto set = [](const std::string& state) {
        return state == "off" ? SetCommand("preset.setup", R"({"hp_on":false})")
                              : SetCommand("preset.setup", Concat(R"({"hp_on":true,"hp_freq":)", state, "}"));
    };
    const std::vector<Source> sources = {speech,
                                         {"speech, mono", Mono(speech.sound), speech.changeSeconds},
                                         music,
                                         {"music, mono", Mono(music.sound), music.changeSeconds}};
    std::vector<BetweenCase> cases;
    for (const ModePreset& preset : PresetOfEachMode()) {
        for (const Source& source : sources) {
            const auto alone = [&](const std::string& state) {
                return runs.Want(Concat("highpass alone ", preset.name, " ", state, " ", source.name), [&, state] {
                    std::vector<std::string> setup = preset.setup;
                    setup.push_back(set(state));
                    return Play{&source.sound, {setup}, chunk};
                });
            };
            for (const std::string& from : states) {
                for (const std::string& to : states) {
                    if (from == to) continue;
                    for (const bool load : {true, false}) {
                        const std::string name = Concat(load ? "load " : "edit ", from, " to ", to, " in ",
                                                        Quoted(preset.name), ", ", source.name);
                        const std::size_t change = runs.Want(Concat("highpass ", name), [&, from, to, load] {
                            std::vector<std::string> setup = preset.setup;
                            if (load) {
                                setup.push_back(set(to));
                                setup.push_back(R"({"save":"Highpass"})");
                            }
                            setup.push_back(set(from));
                            const std::string command = load ? R"({"load":"Highpass"})" : set(to);
                            return Play{&source.sound, {setup, {{Frame(source.changeSeconds), command}}}, chunk};
                        });
                        cases.push_back({name, change, alone(from), alone(to)});
                    }
                }
            }
        }
    }
    runs.MakeAll();
    PrintBetweenRow(runs, cases, "the input highpass alone, each state to each other, loaded and edited",
                    "speech and music, stereo and mono");
}

/// Every mode into every other, a preset of each, on speech in phase and with the right channel inverted, at each
/// chunk size: against both presets' own runs, with the bound of a load between them.
void ModesRow(CRuns& runs, const Source& speech, const std::vector<int>& chunks) {
    // The default preset for its own mode, and the first factory preset of each other mode in the order offered; mode
    // TZ has none, so the default preset in it.
    std::vector<std::string> presets = {DefaultFactoryPreset().name, kModeTz};
    std::vector<PresetMode> modes = {DefaultFactoryPreset().preset.setup.preset_mode, PresetMode::Tz1};
    for (const FactoryPreset& factory : GetFactoryPresets()) {
        if (std::ranges::find(modes, factory.preset.setup.preset_mode) != modes.end()) continue;
        modes.push_back(factory.preset.setup.preset_mode);
        presets.emplace_back(factory.name);
    }
    // The same voice on both channels, as it is and with the right one inverted: nothing in the sum at all.
    const Source inPhase{"speech, in phase", Mono(speech.sound), speech.changeSeconds};
    const Source inverted{"speech, right inverted", RightInverted(inPhase.sound), speech.changeSeconds};
    std::vector<BetweenCase> loads;
    for (const Source* source : {&inPhase, &inverted}) {
        for (const int chunk : chunks) {
            for (const std::string& from : presets) {
                for (const std::string& to : presets) {
                    if (from == to) continue;
                    loads.push_back({Concat(source->name, ", chunk ", std::to_string(chunk), ": ", from, " to ", to),
                                     WantLoad(runs, *source, from, to, chunk), WantAlone(runs, *source, from, chunk),
                                     WantAlone(runs, *source, to, chunk)});
                }
            }
        }
    }
    runs.MakeAll();
    PrintBetweenRow(runs, loads, "every mode into every other", "speech, in phase and right inverted");
}

/// The rows whose name holds one of `only`, or all.
void PrintTable(const Options& options, const Source& speech, const Source& music,
                const std::vector<std::string>& names, const std::vector<std::string>& only) {
    const int chunk = options.chunks.size() == 1 ? options.chunks.front() : 64;
    CRuns runs(options.threads);
    std::vector<Source> tones;
    tones.reserve(128);  // the runs point at them
    std::printf(
        "50 ms RMS after the change at chunk %d, against the same run without it, over the %g s after it\n"
        "(the course over 10 s); loads between two presets against both presets' own runs over %g s.\n\n",
        chunk, kTableSeconds, kAfterSeconds);
    std::puts("| Change | Programme | Measured |\n|---|---|---|");
    // Every mode into every other at the three chunk sizes that bound a host's, or the one given.
    const std::vector<int> modesChunks = options.chunks.size() == 1 ? options.chunks : std::vector<int>{32, 64, 256};
    const std::pair<const char*, std::function<void()>> rows[] = {
        {"itself", [&] { SelfLoadRows(runs, speech, music, names, chunk); }},
        {"pairs", [&] { PairRows(runs, music, names, chunk); }},
        {"agc", [&] { AgcRow(runs, speech, music, chunk); }},
        {"stages", [&] { StageRows(runs, speech, music, chunk); }},
        {"loudness", [&] { LoudnessRows(runs, speech, music, chunk); }},
        {"operate", [&] { BypassRow(runs, speech, chunk, tones); }},
        {"inverted", [&] { AntiPhaseRow(runs, names, chunk, tones); }},
        {"bypass", [&] { BypassModesRow(runs, speech, music, chunk, options.threads, tones); }},
        {"bypass-load", [&] { BypassRestLoadRow(runs, speech, music, names, chunk); }},
        {"plug-ins", [&] { PluginRow(runs, options.chunks, options.threads, speech, music, tones, only); }},
        {"queued", [&] { QueuedRow(runs, speech, music, names, chunk); }},
        {"highpass", [&] { HighpassRow(runs, speech, music, chunk); }},
        {"modes", [&] { ModesRow(runs, speech, modesChunks); }},
    };
    for (const auto& [name, row] : rows) {
        if (only.empty() || std::ranges::find(only, name) != only.end()) row();
    }
}

// ---- The sweep ----

struct SweepCounts {
    int selfStray = 0, selfLoud = 0, fadedStray = 0, pairBroken = 0, pairSunk = 0, tzBroken = 0, notSame = 0,
        errors = 0;
    double selfWorst = 0, fadedWorst = 0, pairOver = 0, pairUnder = 0, tzWorst = 0, tzPast = 0;
    std::string selfWorstName, fadedWorstName, pairOverName, pairUnderName, tzWorstName;
};

void PrintSweep(const Options& options, const std::vector<Source>& sources,
                const std::vector<std::string>& factoryNames) {
    std::mt19937 random(options.seed);
    std::uniform_int_distribution<std::size_t> pick(0, factoryNames.size() - 1);
    std::vector<std::pair<std::string, std::string>> pairs;
    while (static_cast<int>(pairs.size()) < options.pairs) {
        const std::size_t from = pick(random), to = pick(random);
        if (from != to) pairs.emplace_back(factoryNames[from], factoryNames[to]);
    }
    // Mode TZ, which no factory preset is in: onto itself as the others, and a tenth as many presets as there are
    // pairs, drawn after them, loaded into it and out of it.
    std::vector<std::pair<std::string, std::string>> tzPairs;
    for (int i = 0; i < std::max(1, options.pairs / 10); ++i) {
        const std::string& other = factoryNames[pick(random)];
        tzPairs.emplace_back(other, kModeTz);
        tzPairs.emplace_back(kModeTz, other);
    }
    std::vector<std::string> names = factoryNames;
    names.emplace_back(kModeTz);
    std::printf(
        "Every factory preset loaded onto itself, over %g s against its own run, and %d random pairs (seed %u)\n"
        "against both presets' own runs, the bound %g dB over the louder and %g dB under the quieter; with them %zu\n"
        "loads into and out of %s.\n\n",
        kAfterSeconds, options.pairs, options.seed, kBoundOverDb, kBoundUnderDb, tzPairs.size(), kModeTz);
    std::vector<std::string> edits;
    for (const std::string& name : names) edits.push_back(EmptyEdit(name));
    std::puts(
        "| Programme | Chunk | Onto itself: over 0.5 dB | over 6 dB loud | worst | Through a fade: over 0.5 dB | "
        "worst | Pairs: break the bound | sink 6 dB | worst over | worst under | Into and out of mode TZ: break the "
        "bound | worst |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|");
    // Each load that breaks the bound, listed under the table.
    std::vector<std::string> broken;
    for (const Source& source : sources) {
        for (const int chunk : options.chunks) {
            CRuns runs(options.threads);
            std::vector<std::size_t> selfLoads, selfAlone, fadedLoads;
            for (std::size_t i = 0; i < names.size(); ++i) {
                selfLoads.push_back(WantLoad(runs, source, names[i], names[i], chunk));
                selfAlone.push_back(WantAlone(runs, source, names[i], chunk));
                fadedLoads.push_back(WantFadedLoad(runs, source, names[i], edits[i], chunk));
            }
            std::vector<std::array<std::size_t, 3>> pairRuns, tzRuns;
            for (const auto& [list, into] : {std::pair{&pairs, &pairRuns}, std::pair{&tzPairs, &tzRuns}}) {
                for (const auto& [from, to] : *list) {
                    into->push_back({WantLoad(runs, source, from, to, chunk), WantAlone(runs, source, from, chunk),
                                     WantAlone(runs, source, to, chunk)});
                }
            }
            runs.MakeAll();

            SweepCounts counts;
            for (std::size_t i = 0; i < names.size(); ++i) {
                const RunLevels& load = runs[selfLoads[i]];
                const Straying straying = AgainstRun(load, runs[selfAlone[i]], 0, kAfterSeconds);
                counts.selfStray += std::max(straying.over, straying.under) > kSelfLoadDb;
                counts.selfLoud += straying.over > kLoudDb;
                counts.notSame += !SameUpToChange(load, runs[selfAlone[i]]);
                counts.errors += !load.answered;
                if (std::abs(straying.Worst()) > std::abs(counts.selfWorst)) {
                    counts.selfWorst = straying.Worst(), counts.selfWorstName = names[i];
                }
                const RunLevels& faded = runs[fadedLoads[i]];
                const Straying fadedStraying = AgainstRun(faded, runs[selfAlone[i]], 0, kAfterSeconds);
                counts.fadedStray += std::max(fadedStraying.over, fadedStraying.under) > kSelfLoadDb;
                counts.notSame += !SameUpToChange(faded, runs[selfAlone[i]]);
                counts.errors += !faded.answered;
                if (std::abs(fadedStraying.Worst()) > std::abs(counts.fadedWorst)) {
                    counts.fadedWorst = fadedStraying.Worst(), counts.fadedWorstName = names[i];
                }
            }
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                const RunLevels& load = runs[pairRuns[i][0]];
                const Straying straying = BetweenRuns(load, runs[pairRuns[i][1]], runs[pairRuns[i][2]], kAfterSeconds);
                counts.pairBroken += straying.over > kBoundOverDb || straying.under > kBoundUnderDb;
                counts.pairSunk += straying.under > kLoudDb;
                counts.notSame += !SameUpToChange(load, runs[pairRuns[i][1]]);
                counts.errors += !load.answered;
                const std::string name = Concat(pairs[i].first, " to ", pairs[i].second);
                if (straying.over > kBoundOverDb || straying.under > kBoundUnderDb) {
                    broken.push_back(Concat(source.name, ", chunk ", std::to_string(chunk), ": ", name,
                                            Figure(", %+.1f dB over", straying.over),
                                            Figure(", %.1f dB under", straying.under)));
                }
                if (straying.over > counts.pairOver) counts.pairOver = straying.over, counts.pairOverName = name;
                if (straying.under > counts.pairUnder) counts.pairUnder = straying.under, counts.pairUnderName = name;
            }
            for (std::size_t i = 0; i < tzPairs.size(); ++i) {
                const RunLevels& load = runs[tzRuns[i][0]];
                const Straying straying = BetweenRuns(load, runs[tzRuns[i][1]], runs[tzRuns[i][2]], kAfterSeconds);
                counts.tzBroken += straying.over > kBoundOverDb || straying.under > kBoundUnderDb;
                counts.notSame += !SameUpToChange(load, runs[tzRuns[i][1]]);
                counts.errors += !load.answered;
                if (straying.over > kBoundOverDb || straying.under > kBoundUnderDb) {
                    broken.push_back(Concat(source.name, ", chunk ", std::to_string(chunk), ": ", tzPairs[i].first,
                                            " to ", tzPairs[i].second, Figure(", %+.1f dB over", straying.over),
                                            Figure(", %.1f dB under", straying.under)));
                }
                // The worst by how far past its bound it goes, over or under.
                const double past = std::max(straying.over - kBoundOverDb, straying.under - kBoundUnderDb);
                if (i == 0 || past > counts.tzPast) {
                    counts.tzPast = past;
                    counts.tzWorst = straying.over - kBoundOverDb >= straying.under - kBoundUnderDb ? straying.over
                                                                                                    : -straying.under;
                    counts.tzWorstName = Concat(tzPairs[i].first, " to ", tzPairs[i].second);
                }
            }
            std::printf(
                "| %s | %d | %d of %zu | %d | %+.1f dB (%s) | %d of %zu | %+.1f dB (%s) | %d of %zu | %d | %+.1f dB "
                "(%s) "
                "| %.1f dB (%s) | %d of %zu | %+.1f dB (%s) |\n",
                source.name.c_str(), chunk, counts.selfStray, names.size(), counts.selfLoud, counts.selfWorst,
                counts.selfWorstName.c_str(), counts.fadedStray, names.size(), counts.fadedWorst,
                counts.fadedWorstName.c_str(), counts.pairBroken, pairs.size(), counts.pairSunk, counts.pairOver,
                counts.pairOverName.c_str(), counts.pairUnder, counts.pairUnderName.c_str(), counts.tzBroken,
                tzPairs.size(), counts.tzWorst, counts.tzWorstName.c_str());
            if (counts.notSame || counts.errors) {
                std::printf("| | | %d runs differ before the change, %d had an error | | | | | | | | | | |\n",
                            counts.notSame, counts.errors);
            }
            std::fflush(stdout);
        }
    }
    if (!broken.empty()) std::puts("\nThe loads that break the bound:");
    for (const std::string& line : broken) std::printf("- %s\n", line.c_str());
}

/// The 50 ms levels of one load beside both presets' own runs, window by window over the first seconds after it; with
/// `atRest`, of the load made while the bypass switch rests, from processing back on.
void PrintPair(const Options& options, const std::vector<Source>& sources, const std::string& from,
               const std::string& to, bool atRest) {
    for (const Source& source : sources) {
        const int chunk = options.chunks.size() == 1 ? options.chunks.front() : 64;
        CRuns runs(options.threads);
        const std::size_t load =
            atRest ? WantRestLoad(runs, source, from, to, chunk) : WantLoad(runs, source, from, to, chunk);
        const std::size_t before = WantAlone(runs, source, from, chunk);
        const std::size_t after = WantAlone(runs, source, to, chunk);
        runs.MakeAll();
        std::printf("%s, chunk %d: %s to %s\n| s | load | %s | %s |\n|---|---|---|---|\n", source.name.c_str(), chunk,
                    Quoted(from).c_str(), Quoted(to).c_str(), Quoted(from).c_str(), Quoted(to).c_str());
        const std::size_t first = static_cast<std::size_t>(runs[load].changeFrame / kLevelWindowFrames);
        for (std::size_t w = first; w < std::min(runs[load].level.size(), first + 200); w += w < first + 20 ? 1 : 5) {
            std::printf("| %.2f | %.1f | %.1f | %.1f |\n",
                        static_cast<double>((w - first) * kLevelWindowFrames) / kProbeRateHz, runs[load].level[w],
                        runs[before].level[w], runs[after].level[w]);
        }
    }
}

/// The 50 ms levels of one stage switched off at `at` and on again `offFor` later, in the preset of its mode, beside
/// the run without the switch and the one with the stage off throughout: every window from just before the switch
/// back to the end of what the stage rows of the table read, those the table reads marked, and the case's figures as
/// the table gives them, with where they lie: the same runs as the case the row names by its switch-off time.
void PrintStage(const Options& options, const Source& source, const std::string& path, const std::string& preset,
                double at, double offFor) {
    const int chunk = options.chunks.size() == 1 ? options.chunks.front() : 64;
    const std::vector<ClientField> fields = ClientFields();
    const auto field = std::ranges::find_if(fields, [&](const ClientField& f) { return f.path == path; });
    const auto modes = PresetOfEachMode();
    const auto mode = std::ranges::find_if(modes, [&](const ModePreset& m) { return m.name == preset; });
    if (field == fields.end() || mode == modes.end()) throw std::runtime_error("No such stage switch or preset.");
    std::vector<std::string> setup = mode->setup;
    for (std::string& command : MakeActing(*field, fields, ModelAfter(setup))) setup.push_back(command);
    setup.push_back(SetCommand(path, "true"));
    std::vector<std::string> off = setup;
    off.push_back(SetCommand(path, "false"));
    CRuns runs(options.threads);
    const std::size_t change = runs.Want("change", [&] {
        return Play{&source.sound,
                    {setup, {{Frame(at), SetCommand(path, "false")}, {Frame(at + offFor), SetCommand(path, "true")}}},
                    chunk};
    });
    const std::size_t without = runs.Want("without", [&] { return Play{&source.sound, {setup}, chunk}; });
    const std::size_t rest = runs.Want("off", [&] { return Play{&source.sound, {off}, chunk}; });
    runs.MakeAll();
    const RunLevels& switched = runs[change];
    const RunLevels& on = runs[without];
    // The windows the table reads, as `AgainstRun` takes them: from the chunk of the switch off.
    const auto window = [&](double seconds) {
        return static_cast<std::size_t>((switched.changeFrame + seconds * kProbeRateHz) / kLevelWindowFrames);
    };
    const std::size_t first = window(offFor + kSettledFromSeconds);
    const std::size_t end = std::min({window(offFor + kAfterSeconds), switched.level.size(), on.level.size()});
    const std::size_t back = window(offFor);
    std::printf(
        "%s, chunk %d: `%s` off at %g s for %g s in %s; s from the switch back, * where the table reads it\n"
        "| s | switched | on | off | switched - on |\n|---|---|---|---|---|\n",
        source.name.c_str(), chunk, path.c_str(), at, offFor, Quoted(preset).c_str());
    double over = 0, under = 0, overAt = 0, underAt = 0;
    for (std::size_t w = back - std::min<std::size_t>(back, 6); w < end; ++w) {
        const double seconds = (static_cast<double>(w) - static_cast<double>(back)) * kLevelWindowFrames / kProbeRateHz;
        const bool read = w >= first && std::max(switched.level[w], on.level[w]) > kAudibleDbfs;
        const double gap = switched.level[w] - on.level[w];
        if (read && gap > over) over = gap, overAt = seconds;
        if (read && -gap > under) under = -gap, underAt = seconds;
        std::printf("| %.2f%s | %.1f | %.1f | %.1f | %+.1f |\n", seconds, read ? " *" : "", switched.level[w],
                    on.level[w], runs[rest].level[w], gap);
    }
    const Straying table = AgainstRun(switched, on, offFor + kSettledFromSeconds, offFor + kAfterSeconds);
    std::printf(
        "\nAs the table reads it: %s%+.1f dB over (at %.2f s) and %.1f dB under (at %.2f s) the run without "
        "the switch, from %g s after the switch back; the bound %g dB.\n",
        table.over > kSettledDb || table.under > kSettledDb ? "strays, " : "", table.over, overAt, table.under, underAt,
        kSettledFromSeconds, kSettledDb);
}

}  // namespace

int ProgrammeProbeMain(int argc, char** argv) {
    Options options;
    bool sweep = false;
    std::vector<std::string> only;  // of the programmes and modes
    std::pair<std::string, std::string> pair;
    std::size_t shift = 0;  // host frames of silence before the programme
    struct {
        std::string path, preset;
        double at = 0, offFor = 0;
    } stage;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "sweep") {
            sweep = true;
        } else if (argument == "table") {
            sweep = false;
        } else if (argument == "--chunk" && i + 1 < argc) {
            options.chunks = {std::atoi(argv[++i])};
        } else if (argument == "--pairs" && i + 1 < argc) {
            options.pairs = std::atoi(argv[++i]);
        } else if (argument == "--seed" && i + 1 < argc) {
            options.seed = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (argument == "--pair" && i + 2 < argc) {
            pair = {argv[i + 1], argv[i + 2]};
            i += 2;
        } else if (argument == "--stage" && i + 4 < argc) {
            stage = {argv[i + 1], argv[i + 2], std::atof(argv[i + 3]), std::atof(argv[i + 4])};
            i += 4;
        } else if (argument == "--shift" && i + 1 < argc) {
            shift = static_cast<std::size_t>(std::atoi(argv[++i]));
        } else if (argument == "--music-at" && i + 1 < argc) {
            options.musicAt = std::atof(argv[++i]);
        } else if (std::atoi(argument.c_str()) > 0) {
            options.threads = std::atoi(argument.c_str());
        } else {
            only.push_back(argument);
        }
    }
    try {
        vantik_SetLogSeverity(0);
        const auto started = std::chrono::steady_clock::now();
        const double seconds = kChangeSeconds + kAfterSeconds;
        const auto later = [shift](Programme sound) {
            sound.insert(sound.begin(), kChannels * shift, 0.0f);
            return sound;
        };
        const Programme speech = Trimmed(later(LoadSpeech()), seconds);
        const Programme music = Trimmed(later(LoadMusic()), std::max(seconds, options.musicAt + kAfterSeconds));
        const auto names = FactoryPresetNames();
        // Speech and music in each channel layout, those whose name holds every one of `only`.
        std::vector<Source> sources;
        for (const auto& [name, sound] : {std::pair{"speech", &speech}, std::pair{"music", &music}}) {
            const double at = sound == &music ? options.musicAt : kChangeSeconds;
            sources.push_back({Concat(name, ", stereo"), *sound, at});
            sources.push_back({Concat(name, ", mono"), Mono(*sound), at});
            sources.push_back({Concat(name, ", right inverted"), RightInverted(*sound), at});
            sources.push_back({Concat(name, ", left only"), LeftOnly(*sound), at});
        }
        // One load made while the bypass switch rests, read from processing back on.
        const bool atRest = !pair.first.empty() && std::erase(only, "bypass-load") > 0;
        std::erase_if(sources, [&](const Source& source) {
            return std::ranges::any_of(
                only, [&](const std::string& word) { return source.name.find(word) == std::string::npos; });
        });
        if (!stage.path.empty()) {
            const bool onMusic = std::ranges::find(only, "music") != only.end();
            PrintStage(options, onMusic ? Source{"music", music} : Source{"speech", speech}, stage.path, stage.preset,
                       stage.at, stage.offFor);
        } else if (!pair.first.empty()) {
            for (const std::string& name : {pair.first, pair.second}) {
                if (name != kModeTz && std::ranges::find(names, name) == names.end()) {
                    throw std::runtime_error(Concat("No factory preset is called ", Quoted(name), "."));
                }
            }
            // One load is read in stereo unless a word asks for another layout.
            if (std::ranges::all_of(only,
                                    [](const std::string& word) { return word == "speech" || word == "music"; })) {
                std::erase_if(sources, [](const Source& source) { return !source.name.ends_with("stereo"); });
            }
            PrintPair(options, sources, pair.first, pair.second, atRest);
        } else if (!sweep) {
            PrintTable(options, {"speech", speech}, {"music", music, options.musicAt}, names, only);
        } else {
            PrintSweep(options, sources, names);
        }
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
        std::printf("\nWall time %.0f s on %d threads.\n", wall.count(), options.threads);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}

}  // namespace vantik::bench
