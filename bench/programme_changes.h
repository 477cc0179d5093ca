#pragma once

// The change probe on real programme: the cases one by one, and a sweep over many loads.
namespace vantik::bench {

/// Usage: vantik-changes --programme table|sweep [THREADS] [--chunk N] [--pairs N] [--seed N]
/// Prints Markdown tables; returns 0, or 2 when the programme cannot be read.
int ProgrammeProbeMain(int argc, char** argv);

}  // namespace vantik::bench
