// The oscillator bank: one sine oscillator per partial of a breakpoint file.
//
// Sample n is at time n / rate. A partial's amplitude a(n) (value / FULL_SCALE)
// and frequency f(n) are linear in time between the breakpoints of its
// amplitude track and of its frequency track, each on its own times, the
// frequency held at its first or last value outside its track. The partial
// sounds from the first to the last breakpoint of its amplitude track, both
// included; its phase is 0 at its first sounding sample, then
// phi(n + 1) = phi(n) + 2 pi f(n) / rate, and its sample is a(n) sin phi(n).
// Where |f(n)| is at or above half the rate it is silent.
//
// The mix is rendered in blocks of SYNTH_BLOCK samples, each on its own
// once the phase of each of its partials at its start is known: the phases
// are worked out block after block as the blocks are handed out
// (PhaseRun), so that a block can be rendered on any thread, and memory
// holds one phase per partial, not one per partial and block.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "breakpoint_reader.h"

namespace render {

inline constexpr std::int64_t SYNTH_BLOCK = 4096;

struct SynthPartial {
    const std::vector<breakpoint_file::Point> *amplitude = nullptr;
    const std::vector<breakpoint_file::Point> *frequency = nullptr;
    std::int64_t first = 0, last = -1; // the samples it sounds, both included
    bool reachesNyquist = false;
};

struct Synth {
    int rate = 44100;
    std::int64_t frames = 0;
    std::vector<SynthPartial> partials; // those that sound
    int nyquistPartials = 0;            // partials silent somewhere at half the rate
    // The runs of tracks whose times go back: each run of the amplitude
    // track sounds as a partial of its own, with the matching run of the
    // frequency track, so that a step back is a jump.
    std::deque<std::vector<breakpoint_file::Point>> runs;
};

// The number of samples of a render of contents at rate: the latest
// breakpoint time, rounded up to a whole sample, plus tailMs.
std::int64_t render_frames(const breakpoint_file::Contents &contents, int rate, double tailMs);

// Plans the render of contents, which must outlive the synth.
void plan_synth(const breakpoint_file::Contents &contents, int rate, std::int64_t frames,
                Synth *synth);

// The phases of the partials, block after block.
struct PhaseRun {
    std::vector<double> phase; // of each partial of the synth, at the start of block next
    std::int64_t next = 0;
};

// Starts a run at block 0.
PhaseRun start_phases(const Synth &synth);

// Stores in *phases the phase at the start of block run->next of each
// partial that sounds in it, in the synth's order, and moves the run on to
// the next block. Returns that block.
std::int64_t next_block_phases(const Synth &synth, PhaseRun *run, std::vector<double> *phases);

// Renders block b of the mix into out (SYNTH_BLOCK samples, fewer in the
// last block; out is overwritten), from the phases next_block_phases gave
// for it.
void render_block(const Synth &synth, std::int64_t block, const std::vector<double> &phases,
                  double *out);

} // namespace render
