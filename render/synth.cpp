// The oscillator bank.
//
// Between two breakpoints (of either track) a partial's amplitude a and
// angular step w = 2 pi f / rate change by a constant each sample, so its
// oscillator runs as two complex rotations: z = e^(i phi) turns by
// e^(i w) each sample, and e^(i w) itself by e^(i dw). They start exact at
// each block (from the phase known for it) and after each silence, and stay
// within 1e-12 of the exact phase over a block in double precision.
#include "synth.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <type_traits>
#include <utility>

#include "breakpoint_format.h"
#include "mechanisms.h"
#include "parallel.h"
#include "wide_oscillators.h"

namespace render {

namespace {

using breakpoint_file::Point;
using Track = std::vector<Point>;

constexpr double kTwoPi = 2 * std::numbers::pi;

// The first sample at or after time ms (for ms of at least 0).
std::int64_t sample_at_or_after(std::int64_t ms, int rate) {
    const std::int64_t scaled = ms * rate; // sample n is at ms n * 1000 / rate
    return scaled >= 0 ? (scaled + 999) / 1000 : -((-scaled) / 1000);
}

// The last sample at or before time ms.
std::int64_t sample_at_or_before(std::int64_t ms, int rate) {
    const std::int64_t scaled = ms * rate;
    return scaled >= 0 ? scaled / 1000 : -((-scaled + 999) / 1000);
}

// The same for an exact time, of at most a few hours.
std::int64_t sample_at_or_after(double ms, int rate) {
    return static_cast<std::int64_t>(std::ceil(ms * rate / 1000));
}
std::int64_t sample_at_or_before(double ms, int rate) {
    return static_cast<std::int64_t>(std::floor(ms * rate / 1000));
}

// A stretch of samples [n0, n1) over which amplitude and angular step are
// linear: a0 + k da and w0 + k dw at sample n0 + k.
struct Segment {
    std::int64_t n0, n1;
    double a0, da, w0, dw;
};

// Whether sample s comes before the breakpoint.
bool before(std::int64_t s, const Point &p, int rate) {
    return s * 1000 < std::int64_t{p.time} * rate;
}
bool before(std::int64_t s, const ExactPoint &p, int rate) {
    return static_cast<double>(s) < p.time * rate / 1000;
}

// The sample of a breakpoint's time, or the first after it.
std::int64_t sample_of(const Point &p, int rate) {
    return sample_at_or_after(std::int64_t{p.time}, rate);
}
std::int64_t sample_of(const ExactPoint &p, int rate) {
    return sample_at_or_after(p.time, rate);
}

// The sample of a breakpoint's time, or the last before it.
std::int64_t last_sample_of(const Point &p, int rate) {
    return sample_at_or_before(std::int64_t{p.time}, rate);
}
std::int64_t last_sample_of(const ExactPoint &p, int rate) {
    return sample_at_or_before(p.time, rate);
}

// The index of the last breakpoint at or before sample n, or -1.
template <typename Track>
std::ptrdiff_t breakpoint_before(const Track &track, std::int64_t n, int rate) {
    const auto after = std::upper_bound(
        track.begin(), track.end(), n,
        [rate](std::int64_t s, const typename Track::value_type &p) { return before(s, p, rate); });
    return (after - track.begin()) - 1;
}

// The value of a track at sample n, and its change per sample, both times
// scale, with k the index of its last breakpoint at or before n and
// msPerSample 1000 / rate.
template <typename Track>
void linear_at(const Track &track, std::ptrdiff_t k, std::int64_t n, double msPerSample,
               double scale, double *value, double *slope) {
    if (k < 0 || k + 1 >= static_cast<std::ptrdiff_t>(track.size())) {
        *value = track[static_cast<std::size_t>(std::max<std::ptrdiff_t>(k, 0))].value * scale;
        *slope = 0;
        return;
    }
    const auto &a = track[static_cast<std::size_t>(k)], &b = track[static_cast<std::size_t>(k + 1)];
    // A value that holds (most of a breakpoint file's frequencies) needs no division.
    const double perMs =
        b.value == a.value ? 0.0 : (static_cast<double>(b.value) - a.value) / (b.time - a.time);
    *value = (a.value + perMs * (static_cast<double>(n) * msPerSample - a.time)) * scale;
    *slope = perMs * msPerSample * scale;
}

// Calls visit for each segment of a partial's tracks from sample from to
// sample to, starting from *place (at or before from's breakpoints) and
// leaving it at to's, so that the next stretch goes on without a search.
// Without kAmplitudes, the segments' amplitudes are left at 0 (the phase
// needs only the frequencies).
template <bool kAmplitudes, typename Track, typename Visit>
void for_each_segment_of(const Track &amp, const Track &freq, int rate, std::int64_t from,
                         std::int64_t to, TrackPlace *place, Visit visit) {
    if (place->amplitude == TrackPlace::kNowhere)
        *place = {breakpoint_before(amp, from, rate), breakpoint_before(freq, from, rate)};
    std::ptrdiff_t &ka = place->amplitude, &kf = place->frequency;
    const double msPerSample = 1000.0 / rate, radiansPerHz = kTwoPi / rate;
    const auto next_boundary = [rate](const Track &track, std::ptrdiff_t k) {
        return k + 1 < static_cast<std::ptrdiff_t>(track.size())
                   ? sample_of(track[static_cast<std::size_t>(k + 1)], rate)
                   : INT64_MAX;
    };
    // Each track's next boundary, worked out again only when the track moves on.
    std::int64_t nextA = next_boundary(amp, ka), nextF = next_boundary(freq, kf);
    for (std::int64_t n = from; n < to;) {
        while (nextA <= n)
            nextA = next_boundary(amp, ++ka);
        while (nextF <= n)
            nextF = next_boundary(freq, ++kf);
        const std::int64_t n1 = std::min({to, nextA, nextF});
        Segment segment{n, n1, 0, 0, 0, 0};
        if constexpr (kAmplitudes)
            linear_at(amp, ka, n, msPerSample, 1 / FULL_SCALE, &segment.a0, &segment.da);
        linear_at(freq, kf, n, msPerSample, radiansPerHz, &segment.w0, &segment.dw);
        visit(segment);
        n = n1;
    }
}

template <bool kAmplitudes = true, typename Visit>
void for_each_segment(const SynthPartial &partial, int rate, std::int64_t from, std::int64_t to,
                      TrackPlace *place, Visit visit) {
    if (partial.exactAmplitude != nullptr)
        for_each_segment_of<kAmplitudes>(*partial.exactAmplitude, *partial.exactFrequency, rate,
                                         from, to, place, visit);
    else
        for_each_segment_of<kAmplitudes>(*partial.amplitude, *partial.frequency, rate, from, to,
                                         place, visit);
}

template <bool kAmplitudes = true, typename Visit>
void for_each_segment(const SynthPartial &partial, int rate, std::int64_t from, std::int64_t to,
                      Visit visit) {
    TrackPlace place;
    for_each_segment<kAmplitudes>(partial, rate, from, to, &place, visit);
}

// The phase a segment adds: the sum of its angular steps.
double phase_of(const Segment &s) {
    const auto n = static_cast<double>(s.n1 - s.n0);
    return n * s.w0 + s.dw * n * (n - 1) / 2;
}

bool above_nyquist(double w) {
    return std::fabs(w) >= std::numbers::pi;
}

// The angular step at a segment's last sample: |w| is largest at one of
// its ends.
double last_step(const Segment &s) {
    return s.w0 + s.dw * static_cast<double>(s.n1 - s.n0 - 1);
}

// How a segment sounds: not at all (silent, or at or above half the rate
// throughout), sample by sample (it crosses half the rate), or as an
// oscillator.
enum class Sounding { Silent, SampleBySample, Oscillator };

Sounding sounding_of(const Segment &s) {
    const bool quiet = s.a0 == 0 && s.da == 0;
    const bool first = above_nyquist(s.w0), last = above_nyquist(last_step(s));
    if (quiet || (first && last))
        return Sounding::Silent;
    return first != last ? Sounding::SampleBySample : Sounding::Oscillator;
}

std::int64_t block_start(std::int64_t block) {
    return block * SYNTH_BLOCK;
}

// The complex e^(i x), for a small x by its series (exact to double
// precision below 0.1), else by sin and cos.
void turn(double x, double *re, double *im) {
    if (std::fabs(x) < 0.1) {
        const double x2 = x * x;
        *re = 1 - x2 / 2 * (1 - x2 / 12 * (1 - x2 / 30 * (1 - x2 / 56)));
        *im = x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42 * (1 - x2 / 72))));
        return;
    }
    *re = std::cos(x);
    *im = std::sin(x);
}

// The oscillators of up to kLanes partials over a block, run in lockstep
// so that their recursions overlap instead of waiting on each other. Each
// lane follows its own segments; the lockstep runs between the boundaries
// of all of them, and at a lane's own boundary only its slopes change (its
// amplitude and frequency are continuous), unless its frequency jumps.
constexpr int kLanes = 4;

struct Lanes {
    // The sounding state of each lane at the next sample; a silent lane has
    // a = da = 0 and does not care for the rest.
    double a[kLanes], da[kLanes];
    double zr[kLanes], zi[kLanes]; // e^(i phase)
    double wr[kLanes], wi[kLanes]; // e^(i w)
    double dr[kLanes], di[kLanes]; // e^(i dw)

    // Adds count samples of every lane to out: two lanes to a vector of the
    // compiler's, the state in locals that out cannot alias, so that it
    // stays in registers.
    void run(std::int64_t count, double *out) {
        using Pair = double __attribute__((vector_size(16)));
        constexpr int kPairs = kLanes / 2;
        Pair a_[kPairs], da_[kPairs], zr_[kPairs], zi_[kPairs], wr_[kPairs], wi_[kPairs],
            dr_[kPairs], di_[kPairs];
        for (int p = 0; p < kPairs; p++) {
            a_[p] = Pair{a[2 * p], a[2 * p + 1]}, da_[p] = Pair{da[2 * p], da[2 * p + 1]};
            zr_[p] = Pair{zr[2 * p], zr[2 * p + 1]}, zi_[p] = Pair{zi[2 * p], zi[2 * p + 1]};
            wr_[p] = Pair{wr[2 * p], wr[2 * p + 1]}, wi_[p] = Pair{wi[2 * p], wi[2 * p + 1]};
            dr_[p] = Pair{dr[2 * p], dr[2 * p + 1]}, di_[p] = Pair{di[2 * p], di[2 * p + 1]};
        }
        for (std::int64_t k = 0; k < count; k++) {
            Pair sum = a_[0] * zi_[0];
            for (int p = 1; p < kPairs; p++)
                sum += a_[p] * zi_[p];
            for (int p = 0; p < kPairs; p++) {
                const Pair r = zr_[p] * wr_[p] - zi_[p] * wi_[p];
                zi_[p] = zr_[p] * wi_[p] + zi_[p] * wr_[p];
                zr_[p] = r;
                const Pair w2 = wr_[p] * dr_[p] - wi_[p] * di_[p];
                wi_[p] = wr_[p] * di_[p] + wi_[p] * dr_[p];
                wr_[p] = w2;
                a_[p] += da_[p];
            }
            out[k] += sum[0] + sum[1];
        }
        for (int p = 0; p < kPairs; p++) {
            for (int h = 0; h < 2; h++) {
                const int l = 2 * p + h;
                a[l] = a_[p][h], zr[l] = zr_[p][h], zi[l] = zi_[p][h];
                wr[l] = wr_[p][h], wi[l] = wi_[p][h];
            }
        }
    }
};

// What a lane knows of its partial in the block.
struct LaneTrack {
    std::vector<Segment> segments;
    std::size_t next = 0;  // the segment that starts next
    double phase = 0;      // exact, at the start of segment next
    bool rotating = false; // z and w hold the state of the sample the lockstep stands at
    double wAngle = 0;     // the w that wr, wi stand for
};

// The sample of a segment that crosses half the rate, each on its own.
void run_sample_by_sample(const Segment &s, double phase, double *out) {
    for (std::int64_t k = 0; k < s.n1 - s.n0; k++) {
        const double w = s.w0 + s.dw * static_cast<double>(k);
        if (!above_nyquist(w))
            out[k] += (s.a0 + s.da * static_cast<double>(k)) * std::sin(phase);
        phase += w;
    }
}

// Starts segment s in lane l: its amplitude and slopes, and its oscillator
// from the exact phase where it was not turning.
void start_segment(Lanes &lanes, int l, LaneTrack &track, const Segment &s, double *blockOut,
                   std::int64_t blockStart) {
    const Sounding sounding = sounding_of(s);
    if (sounding != Sounding::Oscillator) {
        if (sounding == Sounding::SampleBySample)
            run_sample_by_sample(s, track.phase, blockOut + (s.n0 - blockStart));
        lanes.a[l] = lanes.da[l] = 0;
        track.rotating = false;
        return;
    }
    if (!track.rotating)
        turn(track.phase, &lanes.zr[l], &lanes.zi[l]);
    if (!track.rotating || std::fabs(track.wAngle - s.w0) > 1e-12)
        turn(s.w0, &lanes.wr[l], &lanes.wi[l]); // a frequency that jumps, at a shared time
    turn(s.dw, &lanes.dr[l], &lanes.di[l]);
    lanes.a[l] = s.a0;
    lanes.da[l] = s.da;
    track.rotating = true;
    track.wAngle = s.w0 + s.dw * static_cast<double>(s.n1 - s.n0);
}

// Whether the partial sounds in the samples [start, end).
bool sounds_in(const SynthPartial &partial, std::int64_t start, std::int64_t end) {
    return partial.last >= start && partial.first < end;
}

// Renders a group of partials (at most kLanes) of a block into out, each
// from its phase at the block's start.
void render_group(const Synth &synth, const std::vector<const SynthPartial *> &group,
                  double *phases, TrackPlace *places, std::int64_t start, std::int64_t end,
                  double *out) {
    Lanes lanes{};
    LaneTrack tracks[kLanes];
    std::vector<std::int64_t> boundaries = {start, end};
    for (std::size_t l = 0; l < group.size(); l++) {
        const SynthPartial &partial = *group[l];
        tracks[l].phase = phases[l];
        for_each_segment(partial, synth.rate, std::max(partial.first, start),
                         std::min(partial.last + 1, end), &places[l], [&](const Segment &s) {
                             tracks[l].segments.push_back(s);
                             boundaries.push_back(s.n0);
                             boundaries.push_back(s.n1);
                             phases[l] += phase_of(s); // where the next block starts
                         });
    }
    std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
    for (std::size_t b = 0; b + 1 < boundaries.size(); b++) {
        const std::int64_t n = boundaries[b];
        for (std::size_t l = 0; l < group.size(); l++) {
            LaneTrack &track = tracks[l];
            // A segment that ended here adds its phase; one that starts here begins.
            if (track.next > 0 && track.segments[track.next - 1].n1 == n) {
                track.phase += phase_of(track.segments[track.next - 1]);
                if (track.next == track.segments.size() || track.segments[track.next].n0 != n) {
                    lanes.a[l] = lanes.da[l] = 0; // the partial has stopped
                    track.rotating = false;
                }
            }
            if (track.next < track.segments.size() && track.segments[track.next].n0 == n)
                start_segment(lanes, static_cast<int>(l), track, track.segments[track.next++], out,
                              start);
        }
        lanes.run(boundaries[b + 1] - n, out + (n - start));
    }
}

// The partial of the two tracks, which sounds when first <= last.
template <typename Track>
SynthPartial partial_of(const Track *amplitude, const Track *frequency, int rate,
                        std::int64_t frames) {
    SynthPartial partial;
    if constexpr (std::is_same_v<Track, std::vector<ExactPoint>>) {
        partial.exactAmplitude = amplitude;
        partial.exactFrequency = frequency;
    } else {
        partial.amplitude = amplitude;
        partial.frequency = frequency;
    }
    partial.first = std::max<std::int64_t>(0, sample_of(amplitude->front(), rate));
    partial.last = std::min(frames - 1, last_sample_of(amplitude->back(), rate));
    if (partial.first > partial.last)
        return partial;
    // Values between breakpoints lie between theirs: a track whose every
    // frequency stays clearly below half the rate never reaches it.
    double highest = 0;
    for (const auto &point : *frequency)
        highest = std::max(highest, std::fabs(static_cast<double>(point.value)));
    if (highest * (kTwoPi / rate) < std::numbers::pi * (1 - 1e-9))
        return partial;
    // |w| is largest at a segment's ends, so whole segments tell.
    for_each_segment<false>(partial, rate, partial.first, partial.last + 1, [&](const Segment &s) {
        partial.reachesNyquist =
            partial.reachesNyquist || above_nyquist(s.w0) || above_nyquist(last_step(s));
    });
    return partial;
}

// The partials of the tracks on all threads, then those that sound in
// order.
template <typename Track>
void plan_tracks(const std::vector<std::pair<const Track *, const Track *>> &tracks, int rate,
                 std::int64_t frames, unsigned threads, Synth *synth) {
    synth->wide =
        wide_oscillators_available() && std::getenv("TRACKMILL_RENDER_BASELINE") == nullptr;
    synth->widePairs = !without("pairs");
    std::vector<SynthPartial> partials(tracks.size());
    // A few threads: a partial whose frequencies stay below half the rate
    // takes a look at its values only, and more threads cost more to start.
    constexpr unsigned kPlanners = 4;
    share_indices(tracks.size(), std::min(threads, kPlanners), 16, [&](std::size_t i, unsigned) {
        partials[i] = partial_of(tracks[i].first, tracks[i].second, rate, frames);
    });
    for (SynthPartial &partial : partials) {
        if (partial.first > partial.last)
            continue;
        synth->nyquistPartials += partial.reachesNyquist;
        synth->partials.push_back(partial);
    }
}

// Where the phase of partial p at the start of block b stands in the
// window: a block's partials side by side, as its render reads them.
std::size_t phase_index(const PhaseWindow &window, std::size_t partials, std::size_t p,
                        std::int64_t b) {
    return static_cast<std::size_t>(b - window.first) * partials + p;
}

// The partials of a block each on its own by the wide oscillators, a
// partial's samples into a buffer of floats that goes into out after each
// kWideFlush partials, so that the sum keeps double precision; a segment
// that crosses half the rate goes sample by sample.
constexpr int kWideFlush = 64;

void render_block_wide(const Synth &synth, std::int64_t block, PartialsAt at, double *out) {
    const std::int64_t start = block_start(block);
    const std::int64_t end = std::min(synth.frames, block_start(block + 1));
    std::fill(out, out + (end - start), 0.0);
    std::vector<float> buffer(static_cast<std::size_t>(SYNTH_BLOCK + WIDE_SLACK), 0.0f);
    const auto flush = [&] {
        for (std::int64_t k = 0; k < end - start; k++) {
            out[k] += buffer[static_cast<std::size_t>(k)];
            buffer[static_cast<std::size_t>(k)] = 0;
        }
        std::fill(buffer.begin() + (end - start), buffer.end(), 0.0f); // the slack
    };
    int held = 0;
    std::vector<WidePiece> steady;
    for (std::size_t p = 0; p < synth.partials.size(); p++) {
        const SynthPartial &partial = synth.partials[p];
        if (!sounds_in(partial, start, end))
            continue;
        double &phase = at.phase[p];
        TrackPlace &place = at.place[p];
        WideCarry carry;
        // Segments of one steady frequency go as one stretch, its runs
        // across their breakpoints.
        steady.clear();
        double steadyPhase = 0, steadyW = 0;
        std::int64_t steadyStart = 0;
        const auto add_steady = [&] {
            if (!steady.empty())
                add_wide_stretch(steadyPhase, steadyW, steady.data(), steady.size(),
                                 synth.widePairs, &carry, buffer.data() + (steadyStart - start));
            steady.clear();
        };
        for_each_segment(partial, synth.rate, std::max(partial.first, start),
                         std::min(partial.last + 1, end), &place, [&](const Segment &s) {
                             const Sounding sounding = sounding_of(s);
                             if (sounding == Sounding::Oscillator && s.dw == 0) {
                                 if (!steady.empty() && s.w0 != steadyW)
                                     add_steady();
                                 if (steady.empty())
                                     steadyPhase = phase, steadyW = s.w0, steadyStart = s.n0;
                                 steady.push_back({s.n1 - s.n0, s.a0, s.da});
                             } else {
                                 add_steady();
                                 if (sounding == Sounding::SampleBySample)
                                     run_sample_by_sample(s, phase, out + (s.n0 - start));
                                 else if (sounding == Sounding::Oscillator)
                                     add_wide_segment({s.n1 - s.n0, phase, s.a0, s.da, s.w0, s.dw},
                                                      &carry, buffer.data() + (s.n0 - start));
                             }
                             phase += phase_of(s);
                         });
        add_steady();
        if (++held == kWideFlush) {
            flush();
            held = 0;
        }
    }
    if (held > 0)
        flush();
}

} // namespace

std::int64_t render_frames(const breakpoint_file::Contents &contents, int rate, double tailMs) {
    // A track whose times never go back ends at its latest; the others are
    // searched.
    std::vector<bool> goesBack(2 * contents.partials.size());
    for (const breakpoint_file::StepBack &step : contents.stepsBack)
        goesBack[2 * step.partial + step.frequencyTrack] = true;
    std::int64_t latest = 0;
    for (std::size_t p = 0; p < contents.partials.size(); p++) {
        const breakpoint_file::Partial &partial = contents.partials[p];
        for (const bool frequency : {false, true}) {
            const Track &track = frequency ? partial.frequency : partial.amplitude;
            if (!goesBack[2 * p + frequency]) {
                if (!track.empty())
                    latest = std::max<std::int64_t>(latest, track.back().time);
                continue;
            }
            for (const Point &point : track)
                latest = std::max<std::int64_t>(latest, point.time);
        }
    }
    return sample_at_or_after(latest, rate) +
           static_cast<std::int64_t>(std::ceil(tailMs * rate / 1000));
}

void plan_synth(const breakpoint_file::Contents &contents, int rate, std::int64_t frames,
                unsigned threads, Synth *synth) {
    synth->rate = rate;
    synth->frames = frames;
    // The tracks of each partial, a run of them for a track that goes back.
    std::vector<bool> goesBack(contents.partials.size());
    for (const breakpoint_file::StepBack &step : contents.stepsBack)
        goesBack[step.partial] = true;
    std::vector<std::pair<const Track *, const Track *>> tracks;
    for (std::size_t p = 0; p < contents.partials.size(); p++) {
        const breakpoint_file::Partial &source = contents.partials[p];
        if (source.amplitude.empty() || source.frequency.empty())
            continue;
        if (!goesBack[p]) {
            tracks.push_back({&source.amplitude, &source.frequency});
            continue;
        }
        const auto amplitudes = breakpoint_file::runs_of(source.amplitude);
        const auto frequencies = breakpoint_file::runs_of(source.frequency);
        for (std::size_t r = 0; r < amplitudes.size(); r++) {
            synth->runs.push_back(amplitudes[r]);
            const Track *amplitude = &synth->runs.back();
            synth->runs.push_back(frequencies[std::min(r, frequencies.size() - 1)]);
            tracks.push_back({amplitude, &synth->runs.back()});
        }
    }
    plan_tracks(tracks, rate, frames, threads, synth);
}

std::int64_t render_frames(const std::vector<ExactPartial> &partials, int rate, double tailMs) {
    double latest = 0;
    for (const ExactPartial &partial : partials) {
        for (const auto *track : {&partial.amplitude, &partial.frequency}) {
            if (!track->empty())
                latest = std::max(latest, track->back().time);
        }
    }
    return sample_at_or_after(latest, rate) +
           static_cast<std::int64_t>(std::ceil(tailMs * rate / 1000));
}

void plan_synth(const std::vector<ExactPartial> &partials, int rate, std::int64_t frames,
                unsigned threads, Synth *synth) {
    synth->rate = rate;
    synth->frames = frames;
    std::vector<std::pair<const std::vector<ExactPoint> *, const std::vector<ExactPoint> *>> tracks;
    for (const ExactPartial &partial : partials) {
        if (!partial.amplitude.empty() && !partial.frequency.empty())
            tracks.push_back({&partial.amplitude, &partial.frequency});
    }
    plan_tracks(tracks, rate, frames, threads, synth);
}

PhaseWindow start_phases(const Synth &synth) {
    PhaseWindow window;
    const std::size_t perBlock =
        std::max<std::size_t>(1, synth.partials.size()) * (sizeof(double) + sizeof(TrackPlace));
    window.width = static_cast<std::int64_t>(std::max<std::size_t>(1, PHASE_WINDOW_BYTES / perBlock));
    window.running.assign(synth.partials.size(), 0.0);
    window.places.resize(synth.partials.size());
    return window;
}

bool next_window(const Synth &synth, PhaseWindow *window) {
    const std::int64_t blocks = (synth.frames + SYNTH_BLOCK - 1) / SYNTH_BLOCK;
    window->first += window->count;
    window->count = std::min(window->width, blocks - window->first);
    if (window->count <= 0)
        return false;
    window->phase.resize(synth.partials.size() * static_cast<std::size_t>(window->count));
    window->startPlace.resize(window->phase.size());
    return true;
}

// The phase adds up block by block, each block's segments in turn, so that
// it is the same however the blocks and partials are shared out.
void fill_phases(const Synth &synth, std::size_t begin, std::size_t end, PhaseWindow *window) {
    for (std::size_t p = begin; p < end; p++) {
        const SynthPartial &partial = synth.partials[p];
        double &phase = window->running[p];
        for (std::int64_t b = window->first; b < window->first + window->count; b++) {
            const std::int64_t start = block_start(b);
            const std::int64_t stop = std::min(synth.frames, block_start(b + 1));
            if (!sounds_in(partial, start, stop))
                continue;
            window->phase[phase_index(*window, synth.partials.size(), p, b)] = phase;
            window->startPlace[phase_index(*window, synth.partials.size(), p, b)] =
                window->places[p];
            for_each_segment<false>(partial, synth.rate, std::max(partial.first, start),
                                    std::min(partial.last + 1, stop), &window->places[p],
                                    [&](const Segment &s) { phase += phase_of(s); });
        }
    }
}

PartialsAt partials_at(PhaseWindow *window, std::size_t partials, std::int64_t block) {
    const std::size_t row = phase_index(*window, partials, 0, block);
    return {window->phase.data() + row, window->startPlace.data() + row};
}

PartialsAt partials_after(PhaseWindow *window) {
    return {window->running.data(), window->places.data()};
}

#ifdef TRACKMILL_WIDE_OSCILLATORS
bool wide_oscillators_available() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#else
// Built for another processor: never called.
bool wide_oscillators_available() {
    return false;
}
void add_wide_segment(const WideSegment &, WideCarry *, float *) {}
void add_wide_stretch(double, double, const WidePiece *, std::size_t, bool, WideCarry *, float *) {}
#endif

void render_block(const Synth &synth, std::int64_t block, PartialsAt at, double *out) {
    if (synth.wide) {
        render_block_wide(synth, block, at, out);
        return;
    }
    const std::int64_t start = block_start(block);
    const std::int64_t end = std::min(synth.frames, block_start(block + 1));
    std::fill(out, out + (end - start), 0.0);
    std::vector<const SynthPartial *> group;
    double phases[kLanes];
    TrackPlace places[kLanes];
    std::size_t numbers[kLanes]; // of the group's partials
    const auto render = [&] {
        render_group(synth, group, phases, places, start, end, out);
        for (std::size_t l = 0; l < group.size(); l++)
            at.phase[numbers[l]] = phases[l], at.place[numbers[l]] = places[l];
        group.clear();
    };
    for (std::size_t p = 0; p < synth.partials.size(); p++) {
        const SynthPartial &partial = synth.partials[p];
        if (!sounds_in(partial, start, end))
            continue;
        phases[group.size()] = at.phase[p];
        places[group.size()] = at.place[p];
        numbers[group.size()] = p;
        group.push_back(&partial);
        if (group.size() == kLanes)
            render();
    }
    if (!group.empty())
        render();
}

} // namespace render
