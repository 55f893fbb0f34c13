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
// are worked out for a window of blocks at a time (PhaseWindow), so that a
// block can be rendered on any thread, and memory holds a window's phases,
// not those of every partial in every block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "breakpoint_reader.h"

namespace render {

inline constexpr std::int64_t SYNTH_BLOCK = 4096;

// A breakpoint of a partial's track in double precision: an analysis's
// own values, for a render to set beside the breakpoint file's.
struct ExactPoint {
    double time;  // milliseconds
    double value; // amplitude (FULL_SCALE is full scale) or frequency (Hz)
};

struct ExactPartial {
    std::vector<ExactPoint> amplitude, frequency; // in time order
};

// A partial's tracks: of a breakpoint file, or exact ones.
struct SynthPartial {
    const std::vector<breakpoint_file::Point> *amplitude = nullptr;
    const std::vector<breakpoint_file::Point> *frequency = nullptr;
    const std::vector<ExactPoint> *exactAmplitude = nullptr; // set instead of the two above
    const std::vector<ExactPoint> *exactFrequency = nullptr;
    std::int64_t first = 0, last = -1; // the samples it sounds, both included
    bool reachesNyquist = false;
};

struct Synth {
    int rate = 44100;
    std::int64_t frames = 0;
    std::vector<SynthPartial> partials; // those that sound
    int nyquistPartials = 0;            // partials silent somewhere at half the rate
    bool wide = false;                  // rendered by the wide oscillators (wide_oscillators.h)
    bool widePairs = true;              // their steady runs two steps side by side
    // The runs of tracks whose times go back: each run of the amplitude
    // track sounds as a partial of its own, with the matching run of the
    // frequency track, so that a step back is a jump.
    std::deque<std::vector<breakpoint_file::Point>> runs;
};

// The number of samples of a render of contents at rate: the latest
// breakpoint time, rounded up to a whole sample, plus tailMs.
std::int64_t render_frames(const breakpoint_file::Contents &contents, int rate, double tailMs);

// Plans the render of contents, which must outlive the synth, on up to
// threads threads: by the wide oscillators where the processor has them,
// unless the environment sets TRACKMILL_RENDER_BASELINE.
void plan_synth(const breakpoint_file::Contents &contents, int rate, std::int64_t frames,
                unsigned threads, Synth *synth);

// The same for exact partials, which must outlive the synth.
std::int64_t render_frames(const std::vector<ExactPartial> &partials, int rate, double tailMs);
void plan_synth(const std::vector<ExactPartial> &partials, int rate, std::int64_t frames,
                unsigned threads, Synth *synth);

// Where a walk over a partial's tracks stands, so that the next block goes
// on from there: the last breakpoint of each track at or before its sample,
// or nowhere before the walk begins.
struct TrackPlace {
    static constexpr std::ptrdiff_t kNowhere = PTRDIFF_MIN;
    std::ptrdiff_t amplitude = kNowhere, frequency = kNowhere;
};

// The phases of every partial at the start of each block of a window of
// blocks, worked out partial by partial (each partial's on its own, so that
// partials can share out among threads), window after window: memory holds
// the window, never the phases of every block.
struct PhaseWindow {
    std::int64_t first = 0, count = 0; // the blocks [first, first + count)
    std::int64_t width = 0;            // the most blocks a window holds
    std::vector<double> phase;         // of partial p at block b: [(b - first) * partials + p]
    std::vector<TrackPlace> startPlace; // where its tracks stand there, in the same places
    std::vector<double> running;       // of each partial, at the start of the next window
    std::vector<TrackPlace> places;    // where each partial's tracks stand
};

// The window of a synth: as many blocks as PHASE_WINDOW_BYTES hold the
// phases and places of for every partial, at least one; starting before
// block 0.
inline constexpr std::size_t PHASE_WINDOW_BYTES = std::size_t{16} << 20;
PhaseWindow start_phases(const Synth &synth);

// Moves the window on to the next blocks, as many as it holds up to the
// last block. Returns false when none is left. The phases are then filled
// by fill_phases, for every partial.
bool next_window(const Synth &synth, PhaseWindow *window);

// Fills the phases of partials [begin, end) for the window's blocks. Calls
// for different partials may run at once.
void fill_phases(const Synth &synth, std::size_t begin, std::size_t end, PhaseWindow *window);

// Where every partial stands at the start of a block: its phase and its
// tracks' places, by partial.
struct PartialsAt {
    double *phase;
    TrackPlace *place;
};

// Those of block b in the window that holds it, filled by fill_phases.
PartialsAt partials_at(PhaseWindow *window, std::size_t partials, std::int64_t block);

// Those after the window's last block, at the start of the next (a render
// on one thread goes on from them block after block, without fill_phases).
PartialsAt partials_after(PhaseWindow *window);

// Renders block b of the mix into out (SYNTH_BLOCK samples, fewer in the
// last block; out is overwritten), from where the partials stand at its
// start, and leaves them where they stand at its end.
void render_block(const Synth &synth, std::int64_t block, PartialsAt at, double *out);

} // namespace render
