#pragma once

// The change probe on real programme: the measured cases one by one, and a sweep over many loads.
namespace vantik::bench {

/// The probe's arguments after "--programme", as `--help` prints them.
inline constexpr char kProgrammeUsage[] =
    R"(   or: vantik-changes --programme table|sweep [THREADS] [--chunk N] [--pairs N] [--seed N] [--music-at S]
                      [--shift N] [WORDS]
   or: vantik-changes --programme --pair FROM TO [THREADS] [--chunk N] [--music-at S] [--shift N] [WORDS]
   or: vantik-changes --programme --stage PATH PRESET AT OFF [THREADS] [--chunk N] [--shift N] [music]
  The same on music and speech, against the same programme without the change and with each preset alone.
  table    the measured cases at chunk 64 (or the one chunk given), the plug-ins at every chunk size a host may
           use (or the one given), and every mode into every other at each of those too; WORDS picks rows: itself
           pairs agc stages loudness operate inverted bypass bypass-load plug-ins queued highpass modes; a word
           that names a kind of the plug-ins row as it prints it ("INPUT, 480 frames late, reporting nothing")
           runs that kind alone, beside the chain without a plug-in
  sweep    every preset onto itself, as it stands and 1 s after an edit that changes nothing heard (so that the
           load runs a whole crossfade), random pairs, and loads into and out of the default preset in mode TZ, at
           every chunk size a host may use (or the one given), on speech and music, each in stereo, mono, with the
           right channel inverted and with the right channel silent; WORDS picks programmes, such as "music" or
           "mono"
  --pair   one load from the factory preset FROM to TO (either may be "the default preset in mode TZ"), at chunk
           64 or the one given, its 50 ms levels window by window beside both presets' own runs: each window for
           the first second, then every fifth, to 10 s; WORDS pick "speech" or "music", a layout other than
           stereo, such as "mono" or "left", and with "bypass-load" the load is made while the bypass switch
           rests and read from processing back on
  --stage  one case of the table's stages row: the switch PATH ("preset.agc.on") in PRESET, a preset of each
           mode as the row names it, off at AT seconds into the programme for OFF seconds, on speech or with
           "music" on music, at chunk 64 or the one given; its 50 ms levels beside the run without the switch
           and the one with the stage off, every window from just before the switch back to 10 s after it, and
           the case's figures as the row reads them
  THREADS  how many instances play at once: as many as the processor has threads
  --pairs  how many random pairs the sweep loads, with a tenth as many into and out of mode TZ: 100
  --seed   which random pairs: 22
  --music-at  where in the music the change comes, in seconds: 12, in its loudest and steadiest song
  --shift  N host frames of silence before the programme, so that each word falls that much later against the
           change and the chunks
)";

/// Runs the probe as `kProgrammeUsage` says, with the arguments after "--programme". Prints Markdown tables; returns
/// 0, or 2 when the programme cannot be read or a preset named is not a factory preset.
int ProgrammeProbeMain(int argc, char** argv);

}  // namespace vantik::bench
