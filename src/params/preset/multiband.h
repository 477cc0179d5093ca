/*
 * Declares the parameters of the multiband stages: plain records with default values, and tables
 * that give each member its JSON key, its marks and, for numbers, its range. Nothing here
 * processes sound; the ranges are declared for the code that reads the tables. Several levels are
 * split in two: an expert base value and a trim that is added to it, so that a user can adjust
 * around a tuned point without moving it. A change to the crossover of the 6-band process also
 * reaches the other stages that share it, whereas the 3-band limiter keeps its own.
 */
#pragma once

#include <array>

#include "params/bands.h"
#include "params/field.h"

namespace vantik {

/// The 6-band down-expander (`down_`) and de-clipper (`up_`).
struct BandExpPreset {
    bool on = true;
    bool down_on = true;
    // Has no smooth mark in the table, unlike the switches for the stage, the expander and the
    // de-clipper.
    bool matrix_on = true;  // stereo denoising
    bool stereo_link = false;
    bool up_on = true;
    bool drive_on = true;
    // The smooth mark covers only part of the range: it is given for 10 dB, while the range runs
    // from -20 to 20 dB.
    PerProcessBand drive{};                   // dB
    PerProcessBand postgain{};                // dB
    PerProcessBand down_thres = Each(-40);    // dB
    PerProcessBand down_ratio = Each(100);    // %
    // At the default rates a gain change of 30 dB takes about 4.3 ms in attack (30 / 7000 s) and
    // 0.6 s in release (30 / 50 s).
    PerProcessBand down_attack = Each(7000);  // dB/s
    PerProcessBand down_release = Each(50);   // dB/s
    bool down_sustain_on = true;
    // In milliseconds, although the rates beside it are per second: in 85 ms, a release of 50 dB/s
    // would move the gain by 4.25 dB.
    PerProcessBand down_sustain = Each(85);  // ms
    // The range ends at 0 dB, so this floor cannot become a boost. The default of -30 dB is an
    // amplitude factor of about 0.03.
    PerProcessBand down_min = Each(-30);     // dB, lowest gain
    PerProcessBand up_thres = Each(-30);     // dB
    PerProcessBand up_ratio = Each(50);      // %
    PerProcessBand up_attack = Each(300);    // dB/s
    // Much slower than the attack: 6 dB takes 20 ms at 300 dB/s, but 1.2 s at 5 dB/s.
    PerProcessBand up_release = Each(5);     // dB/s
    bool up_sustain_on = true;
    PerProcessBand up_sustain = Each(80);  // ms
    // The range starts at 0 dB, so the ceiling cannot force a cut. The default of 6 dB is about
    // twice the amplitude.
    PerProcessBand up_max = Each(6);       // dB, highest gain

    // A new parameter needs a row here as well as a member: the JSON writer and MakeDifferent see
    // only what the table lists. The key is what clients send and receive, so renaming it changes
    // the format for them.
    static constexpr auto Fields() {
        return FieldTable{
            Field{"on", &BandExpPreset::on}.Smooth(),
            Field{"down_on", &BandExpPreset::down_on}.Smooth(),
            Field{"matrix_on", &BandExpPreset::matrix_on},
            Field{"stereo_link", &BandExpPreset::stereo_link}.Expert(),
            Field{"up_on", &BandExpPreset::up_on}.Smooth(),
            Field{"drive_on", &BandExpPreset::drive_on}.Smooth(),
            Field{"drive", &BandExpPreset::drive}.Range(-20, 20).SmoothWithin(10),
            Field{"postgain", &BandExpPreset::postgain}.Range(-20, 20).Expert(),
            Field{"down_thres", &BandExpPreset::down_thres}.Range(-60, 0).Smooth(),
            Field{"down_ratio", &BandExpPreset::down_ratio}.Range(0, 100).Expert(),
            Field{"down_attack", &BandExpPreset::down_attack}.Range(1, 32000).Smooth(),
            Field{"down_release", &BandExpPreset::down_release}.Range(1, 32000).Smooth(),
            Field{"down_sustain_on", &BandExpPreset::down_sustain_on}.Smooth(),
            Field{"down_sustain", &BandExpPreset::down_sustain}.Range(0, 200).Smooth(),
            Field{"down_min", &BandExpPreset::down_min}.Range(-90, 0).Smooth(),
            Field{"up_thres", &BandExpPreset::up_thres}.Range(-60, 0).Smooth(),
            Field{"up_ratio", &BandExpPreset::up_ratio}.Range(0, 100).Expert(),
            Field{"up_attack", &BandExpPreset::up_attack}.Range(1, 32000).Smooth(),
            Field{"up_release", &BandExpPreset::up_release}.Range(1, 32000).SmoothWithinFactor(4),
            Field{"up_sustain_on", &BandExpPreset::up_sustain_on}.Smooth(),
            Field{"up_sustain", &BandExpPreset::up_sustain}.Range(0, 200).Smooth(),
            Field{"up_max", &BandExpPreset::up_max}.Range(0, 20).Smooth(),
        };
    }
};

/// The 6-band process. Its crossover also serves the expander, the stereo effects and the 6-band limiter.
struct BandProcessPreset {
    bool on = true;
    // Five frequencies part six bands: up to 80 Hz, 80 to 200, 200 to 1000, 1000 to 3000, 3000 to
    // 7000, and above 7000 Hz.
    Crossovers<kProcessBands> freq = {80, 200, 1000, 3000, 7000};  // Hz
    bool gate_on = true;
    bool gate_to_avg = true;
    PerProcessBand gate = Each(-70);  // dB
    bool fidelity_on = true;
    float fidelity_speed = 2.4f;         // s to come within 1 % of a new level
    PerProcessBand fidelity = Each(10);  // %
    bool peak_mode = false;              // follow peaks, not power
    bool drive_on = true;
    PerProcessBand drive = Each(3.6f);  // dB
    bool threshold_on = true;
    // The trim reaches 6 dB either way, so with the default base of -41 dB the sum stays between
    // -47 and -35 dB. Moving the base shifts that whole window.
    PerProcessBand threshold{};             // dB, added to base_thres
    PerProcessBand base_thres = Each(-41);  // dB
    // The fixed part of the output gain. With the default of 33 dB and a mix of -16 to 16 dB, the
    // sum runs from 17 to 49 dB.
    PerProcessBand postgain = Each(33);     // dB
    PerProcessBand ratio = Each(60);        // %
    PerProcessBand attack = Each(361);      // dB/s
    // The table admits 0.5 dB/s, below the lowest slider end of 1, so a request can set a release
    // that the slider does not show.
    PerProcessBand release = Each(10);      // dB/s
    // A sustain of 100 ms at 20 dB/s releases 2 dB before the normal release rate takes over. At
    // the default of 0 the gain does not release during the sustain.
    PerProcessBand releasesustain{};        // dB/s during the sustain: the thickness
    bool sustain_on = true;
    // The default of 0 ms leaves no sustain, even though its switch is on.
    PerProcessBand sustain{};  // ms
    int nbperiod = 1;
    // Has the same default and range as nbperiod, 1 and 1 to 6, so the two agree until one of them
    // is changed.
    int smooth_band = 1;  // periods while the voice smoother is on
    bool vantik_on = true;
    PerProcessBand vantik{};  // dB
    bool mix_on = true;
    PerProcessBand mix{};                      // dB, added to postgain
    PerProcessBand avg_speed_gain = Each(10);  // s
    PerProcessBand voicethres{};               // dB, threshold offset of the voice smoother
    bool voiceattack_on = false;
    // Starts equal to attack, at 361 dB/s, but its range begins at 5 instead of 1.
    PerProcessBand voiceattack = Each(361);  // dB/s
    PerProcessBand voicemix{};               // dB
    // These ends are stored with the preset and do not narrow the ranges in the table: attack
    // still takes 1 dB/s while its slider starts at 5.
    float attack_min = 5;                    // dB/s; these four are the ends of the sliders
    float attack_max = 5000;
    float release_min = 1;
    float release_max = 400;
    // Bands count from 1 here, because 0 stands for the sum: with the default crossover, 3 passes
    // 200 to 1000 Hz. It is a preset parameter like the others, so listening to one band makes the
    // live preset differ from the saved one.
    int listen = 0;  // 0 sums the bands, n passes band n alone

    static constexpr auto Fields() {
        return FieldTable{
            Field{"on", &BandProcessPreset::on}.Smooth(),
            Field{"freq", &BandProcessPreset::freq}.Range(20, 20000).Smooth(),
            Field{"gate_on", &BandProcessPreset::gate_on}.Smooth(),
            Field{"gate_to_avg", &BandProcessPreset::gate_to_avg}.Expert(),
            Field{"gate", &BandProcessPreset::gate}.Range(-100, 0).Smooth(),
            Field{"fidelity_on", &BandProcessPreset::fidelity_on}.Smooth(),
            Field{"fidelity_speed", &BandProcessPreset::fidelity_speed}.Range(0.1, 60).Expert(),
            Field{"fidelity", &BandProcessPreset::fidelity}.Range(0, 100).Smooth(),
            Field{"peak_mode", &BandProcessPreset::peak_mode}.Smooth(),
            Field{"drive_on", &BandProcessPreset::drive_on}.Smooth(),
            Field{"drive", &BandProcessPreset::drive}.Range(-30, 30).SmoothWithin(15),
            Field{"threshold_on", &BandProcessPreset::threshold_on}.Smooth(),
            Field{"threshold", &BandProcessPreset::threshold}.Range(-6, 6).Smooth(),
            Field{"base_thres", &BandProcessPreset::base_thres}.Range(-140, 10).Expert(),
            Field{"postgain", &BandProcessPreset::postgain}.Range(0, 40).Expert(),
            Field{"ratio", &BandProcessPreset::ratio}.Range(0, 100).Smooth(),
            Field{"attack", &BandProcessPreset::attack}.Range(1, 5000).Smooth(),
            Field{"release", &BandProcessPreset::release}.Range(0.5, 400).Smooth(),
            Field{"releasesustain", &BandProcessPreset::releasesustain}.Range(0, 200).Smooth(),
            Field{"sustain_on", &BandProcessPreset::sustain_on}.Smooth(),
            Field{"sustain", &BandProcessPreset::sustain}.Range(0, 200).Smooth(),
            Field{"nbperiod", &BandProcessPreset::nbperiod}.Range(1, 6).Expert(),
            Field{"smooth_band", &BandProcessPreset::smooth_band}.Range(1, 6).Expert(),
            Field{"vantik_on", &BandProcessPreset::vantik_on}.Smooth(),
            Field{"vantik", &BandProcessPreset::vantik}.Range(0, 10).Smooth(),
            Field{"mix_on", &BandProcessPreset::mix_on}.Smooth(),
            Field{"mix", &BandProcessPreset::mix}.Range(-16, 16).Smooth(),
            Field{"avg_speed_gain", &BandProcessPreset::avg_speed_gain}.Range(0.1, 300).Expert(),
            Field{"voicethres", &BandProcessPreset::voicethres}.Range(-10, 10).Smooth(),
            Field{"voiceattack_on", &BandProcessPreset::voiceattack_on}.Smooth(),
            Field{"voiceattack", &BandProcessPreset::voiceattack}.Range(5, 5000).Smooth(),
            Field{"voicemix", &BandProcessPreset::voicemix}.Range(-10, 10).Smooth(),
            Field{"attack_min", &BandProcessPreset::attack_min}.Range(1, 5000).Expert(),
            Field{"attack_max", &BandProcessPreset::attack_max}.Range(1, 5000).Expert(),
            Field{"release_min", &BandProcessPreset::release_min}.Range(1, 400).Expert(),
            Field{"release_max", &BandProcessPreset::release_max}.Range(1, 400).Expert(),
            Field{"listen", &BandProcessPreset::listen}.Range(0, kProcessBands).Expert(),
        };
    }
};

/// The 6-band look-ahead limiter.
struct BandLookPreset {
    bool on = true;
    // This drive and its base each take -20 to 20 dB, so together they reach from -40 to 40 dB.
    PerProcessBand drive{};                 // dB, added to base_drive
    PerProcessBand base_drive{};            // dB
    // The trim is wider than in the 6-band process: 20 dB either way around the default base of
    // -21 dB gives -41 to -1 dB.
    PerProcessBand threshold{};             // dB, added to base_thres
    PerProcessBand base_thres = Each(-21);  // dB
    // Cannot be set to 0: the range starts at 0.5 ms. At a sample rate of 48 kHz, the default of 1
    // ms is 48 samples.
    float latency = 1;                      // ms
    PerProcessBand attack = Each(50);       // dB/s
    // Its range starts at 0 dB/s, where attack starts at 1. The slider ends start at 1 too, so
    // values below that come only from a request.
    PerProcessBand release = Each(50);      // dB/s
    // Stands alone, as this record has no postgain to add it to.
    PerProcessBand mix{};                   // dB
    float factor = 4;                       // shape of the gain ramp
    bool fidelity_on = true;
    PerProcessBand fidelity = Each(10);  // %
    float attack_min = 1;                // dB/s; these four are the ends of the sliders
    float attack_max = 32000;
    float release_min = 1;
    float release_max = 32000;

    // The base values are expert fields and their trims are not, so a change of marks here alters
    // which of the two takes part in a walk that leaves expert fields out.
    static constexpr auto Fields() {
        return FieldTable{
            Field{"on", &BandLookPreset::on}.Smooth(),
            Field{"drive", &BandLookPreset::drive}.Range(-20, 20).Smooth(),
            Field{"base_drive", &BandLookPreset::base_drive}.Range(-20, 20).Expert(),
            Field{"threshold", &BandLookPreset::threshold}.Range(-20, 20).Smooth(),
            Field{"base_thres", &BandLookPreset::base_thres}.Range(-140, 20).Expert(),
            Field{"latency", &BandLookPreset::latency}.Range(0.5, 10).Expert(),
            Field{"attack", &BandLookPreset::attack}.Range(1, 32000).Smooth(),
            Field{"release", &BandLookPreset::release}.Range(0, 32000).Smooth(),
            Field{"mix", &BandLookPreset::mix}.Range(-20, 20).Smooth(),
            Field{"factor", &BandLookPreset::factor}.Range(1, 8).Expert(),
            Field{"fidelity_on", &BandLookPreset::fidelity_on}.Smooth(),
            Field{"fidelity", &BandLookPreset::fidelity}.Range(0, 100).SmoothWithin(10),
            Field{"attack_min", &BandLookPreset::attack_min}.Range(1, 32000).Expert(),
            Field{"attack_max", &BandLookPreset::attack_max}.Range(1, 32000).Expert(),
            Field{"release_min", &BandLookPreset::release_min}.Range(1, 32000).Expert(),
            Field{"release_max", &BandLookPreset::release_max}.Range(1, 32000).Expert(),
        };
    }
};

/// The 3-band limiter, which has a crossover of its own.
struct BandLimPreset {
    bool on = true;
    // Two frequencies part three bands: up to 120 Hz, 120 to 2690 Hz, and above. They are
    // independent of the 6-band crossover.
    Crossovers<kLimiterBands> freq = {120, 2690};  // Hz
    bool drive_on = true;
    PerLimiterBand drive = Each(3.6f);  // dB
    bool threshold_on = true;
    // Around the default base of -41 dB, the trim of 6 dB either way gives -47 to -35 dB.
    PerLimiterBand threshold{};             // dB, added to base_thres
    PerLimiterBand base_thres = Each(-41);  // dB
    // Defaults to 0 dB, unlike the 33 dB of the 6-band process, and may be negative. With a mix of
    // -6 to 6 dB, the default sum is that same span.
    PerLimiterBand postgain{};              // dB
    bool mix_on = true;
    PerLimiterBand mix{};  // dB, added to postgain
    // Has no smooth mark in the table, while the fidelity switches of the 6-band process and of
    // the look-ahead limiter have one.
    bool fidelity_on = true;
    float fidelity_speed = 2.4f;         // s to come within 1 % of a new level
    PerLimiterBand fidelity = Each(10);  // %
    // The upper bound follows the band count, so with three bands it takes 0 to 3.
    int listen = 0;                      // 0 sums the bands, n passes band n alone

    static constexpr auto Fields() {
        return FieldTable{
            Field{"on", &BandLimPreset::on}.Smooth(),
            Field{"freq", &BandLimPreset::freq}.Range(20, 20000).Smooth(),
            Field{"drive_on", &BandLimPreset::drive_on}.Smooth(),
            Field{"drive", &BandLimPreset::drive}.Range(-30, 30).Smooth(),
            Field{"threshold_on", &BandLimPreset::threshold_on}.Smooth(),
            Field{"threshold", &BandLimPreset::threshold}.Range(-6, 6).Smooth(),
            Field{"base_thres", &BandLimPreset::base_thres}.Range(-140, 30).Expert(),
            Field{"postgain", &BandLimPreset::postgain}.Range(-30, 30).Expert(),
            Field{"mix_on", &BandLimPreset::mix_on}.Smooth(),
            Field{"mix", &BandLimPreset::mix}.Range(-6, 6).Smooth(),
            Field{"fidelity_on", &BandLimPreset::fidelity_on},
            Field{"fidelity_speed", &BandLimPreset::fidelity_speed}.Range(0.1, 60).Expert(),
            Field{"fidelity", &BandLimPreset::fidelity}.Range(0, 100).SmoothWithin(10),
            Field{"listen", &BandLimPreset::listen}.Range(0, kLimiterBands).Expert(),
        };
    }
};

}  // namespace vantik
