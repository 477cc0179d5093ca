/*
 * Pipes the programme as raw floats into an `ffmpeg` process and returns the user CPU time by
 * which the finished children have grown. `FilterGraph` writes the chain that this process runs;
 * its output is discarded.
 */
#include "yardstick.h"

#include <sys/resource.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/text.h"

namespace vantik::bench {
namespace {

std::string FilterGraph() {
    std::vector<std::string> bands;
    for (const char* topHz : {"100", "250", "630", "1600", "4000", "40000"}) {
        // The points set the curve: from -30 to 0 dB the input rises by 30 dB and the output by
        // 10, a ratio of 3:1. The last figure is the band's upper edge.
        bands.push_back(Concat("0.005,0.1 6 -70/-70,-30/-30,0/-20 ", topHz));
    }
    // The single quotes keep the commas inside `mcompand` from ending the filter. The caller puts
    // the graph in double quotes for the shell, so it must contain none itself.
    return Concat("aresample=96000,highpass=f=30,dynaudnorm=f=100:g=11,mcompand=args='", Join(bands, " | "), "',",
                  "equalizer=f=80:t=q:w=1:g=2,equalizer=f=400:t=q:w=1:g=-1,",
                  "equalizer=f=3000:t=q:w=1:g=1.5,equalizer=f=10000:t=q:w=1:g=2,",
                  "alimiter=level_in=2:limit=0.891:attack=5:release=50:level=0,",
                  "ebur128=framelog=verbose,aresample=48000");
}

/// In user mode only, which leaves out what it costs to get the programme to them.
double CpuSecondsOfChildren() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
}

}  // namespace

double YardstickSeconds(const Programme& programme) {
    const std::string command =
        Concat("ffmpeg -nostdin -v error -threads 1 -filter_threads 1 -f f32le -ar ", std::to_string(kRateHz), " -ac ",
               std::to_string(kChannels), " -i pipe:0 -af \"", FilterGraph(), "\" -f null -");

    const double start = CpuSecondsOfChildren();
    FILE* const pipe = popen(command.c_str(), "w");
    if (!pipe) throw std::runtime_error("cannot start ffmpeg");
    const std::size_t written = std::fwrite(programme.data(), sizeof(float), programme.size(), pipe);
    // `pclose` stands first so that it runs even after a short write. It also waits for the child,
    // whose time `RUSAGE_CHILDREN` counts only from then on.
    if (pclose(pipe) != 0 || written != programme.size()) throw std::runtime_error("ffmpeg failed");
    return CpuSecondsOfChildren() - start;
}

}  // namespace vantik::bench
