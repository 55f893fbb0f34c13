#include "partial_tracking.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "assignment.h"
#include "rising_search.h"

namespace analyze {

namespace {

constexpr std::size_t kTrendRows = 4; // rows the prediction is fitted to
constexpr double kLevelScale = 24;    // dB of level change that cost as much as a drift
constexpr double kPhaseScale = 0.5;   // radians off the phase's course that cost as much
constexpr double kUnmatched = 0.5;    // the cost of a partial, or a peak, left alone

// The phase within -pi to pi. The sum rounds the turns to the nearest
// whole one (to even at a half), as std::nearbyint would in the default
// rounding mode, without a call: phases here are a few turns at most,
// far below 2^51.
double wrapped(double phase) {
    constexpr double kRound = 0x1.8p52;
    const double turns = phase / (2 * std::numbers::pi);
    return phase - 2 * std::numbers::pi * ((turns + kRound) - kRound);
}

// The phase one frame on from a row at frequency from to one at frequency
// to: the integral of a frequency moving linearly between them.
double advanced(double phase, double from, double to, double hop) {
    return wrapped(phase + std::numbers::pi * (from + to) * hop);
}

// The frequency and level the track is expected at in frame: the line of
// least squares through its last rows, and its last level. A track's rows
// are of one frame after another (extend fills the frames it missed), so
// their times from their mean, and the sum of those squared, are known
// exactly from their number.
void predict(Track *track, std::int64_t frame, double hop) {
    const std::size_t n = std::min(track->rows.size(), kTrendRows);
    const Track::Row *rows = track->rows.data() + (track->rows.size() - n);
    track->predictedLevel = track->level;
    track->lastPhase = rows[n - 1].phase;
    track->lastFrequency = rows[n - 1].frequency;
    const auto since = static_cast<double>(frame - rows[n - 1].frame);
    track->span = since * hop;
    if (n == 1) {
        track->predicted = rows[0].frequency;
        return;
    }
    const double middle = 0.5 * static_cast<double>(n - 1);
    const double meanT = -since - middle; // of the rows' frames, from this one
    double meanF = 0;
    for (std::size_t i = 0; i < n; ++i)
        meanF += rows[i].frequency;
    meanF /= static_cast<double>(n);
    double stf = 0;
    for (std::size_t i = 0; i < n; ++i)
        stf += (static_cast<double>(i) - middle) * (rows[i].frequency - meanF);
    constexpr double kSquares[kTrendRows + 1] = {0, 0, 0.5, 2, 5}; // the sums of t * t
    const double slope = stf / kSquares[n];
    track->predicted = meanF - slope * meanT; // at t = 0, the frame
}

double cost_of(const Track &track, const Peak &peak, double drift) {
    if (peak.band != track.band)
        return 2 * kUnmatched;
    const double df = (peak.frequency - track.predicted) / drift;
    const double dl = (peak.level - track.predictedLevel) / kLevelScale;
    // A sinusoid's phase moves on by the integral of its frequency; a peak
    // of noise's does not.
    // Not in the low band, whose rumble is noise: its partials would break
    // into pieces, each starting anew in the synthesizer, whose phases it
    // does not keep, and which such slow partials depend on.
    const double dp =
        track.band != 0
            ? 0
            : wrapped(peak.phase - track.lastPhase -
                      std::numbers::pi * (track.lastFrequency + peak.frequency) * track.span) /
                  kPhaseScale;
    return df * df + dl * dl + dp * dp;
}

// Takes a spare vector, empty, or a new one.
template <typename T> std::vector<T> spare(std::vector<std::vector<T>> *spares) {
    if (spares->empty())
        return {};
    std::vector<T> taken = std::move(spares->back());
    spares->pop_back();
    taken.clear();
    return taken;
}

FrameRows &frame_at(Tracker *tracker, std::int64_t frame) {
    while (tracker->pendingFrom + static_cast<std::int64_t>(tracker->pending.size()) <= frame)
        tracker->pending.push_back(
            {tracker->pendingFrom + static_cast<std::int64_t>(tracker->pending.size()),
             spare(&tracker->room.spareFrameRows)});
    return tracker->pending[static_cast<std::size_t>(frame - tracker->pendingFrom)];
}

void put_row(Tracker *tracker, std::int32_t index, std::int64_t frame, double frequency,
             double amplitude, double phase) {
    frame_at(tracker, frame)
        .rows.push_back({index, static_cast<float>(frequency), static_cast<float>(amplitude),
                         static_cast<float>(phase)});
}

// The track's row of amplitude 0 one frame before its first row, or after
// its last.
void put_zero_row(Tracker *tracker, const Track &track, const Track::Row &row, int direction) {
    const double hop = tracker->settings.hop;
    const double phase =
        wrapped(row.phase + direction * 2 * std::numbers::pi * row.frequency * hop);
    put_row(tracker, track.index, row.frame + direction, row.frequency, 0, phase);
}

// Adds a row to the track: the frames it missed get rows on the lines
// between its last row and this one.
void extend(Tracker *tracker, Track *track, std::int64_t frame, const Peak &peak) {
    const Track::Row last = track->rows.back();
    const double hop = tracker->settings.hop;
    const auto gap = static_cast<double>(frame - last.frame);
    double phase = last.phase;
    double before = last.frequency;
    for (std::int64_t f = last.frame + 1; f < frame; ++f) {
        const double x = static_cast<double>(f - last.frame) / gap;
        const double frequency = last.frequency + x * (peak.frequency - last.frequency);
        const double amplitude = last.amplitude + x * (peak.amplitude - last.amplitude);
        phase = advanced(phase, before, frequency, hop);
        before = frequency;
        track->rows.push_back({f, frequency, amplitude, phase});
        if (track->index != 0)
            put_row(tracker, track->index, f, frequency, amplitude, phase);
    }
    track->rows.push_back({frame, peak.frequency, peak.amplitude, peak.phase});
    if (track->index != 0)
        put_row(tracker, track->index, frame, peak.frequency, peak.amplitude, peak.phase);
    track->last = frame;
    track->level = peak.level;
}

// Gives the track its index once it is long enough, with its rows so far.
bool confirm(Tracker *tracker, Track *track) {
    if (track->index != 0 || track->last - track->first + 1 < tracker->settings.leastFrames)
        return true;
    if (tracker->nextIndex > tracker->settings.lastIndex) {
        tracker->tooManyPartials = true;
        return false;
    }
    track->index = static_cast<std::int32_t>(tracker->nextIndex++);
    ++tracker->partials;
    put_zero_row(tracker, *track, track->rows.front(), -1);
    for (const Track::Row &row : track->rows)
        put_row(tracker, track->index, row.frame, row.frequency, row.amplitude, row.phase);
    return true;
}

void end_track(Tracker *tracker, const Track &track) {
    if (track.index != 0)
        put_zero_row(tracker, track, track.rows.back(), +1);
}

// Moves the frames before until, settled, to the tracker's settled ones.
void settle(Tracker *tracker, std::int64_t until) {
    while (tracker->pendingFrom < until && !tracker->pending.empty()) {
        tracker->settled.push_back(std::move(tracker->pending.front()));
        tracker->pending.pop_front();
        ++tracker->pendingFrom;
    }
}

// The group of an item (a track, or a peak after the tracks), with
// halving of paths.
std::size_t group_of(std::vector<std::size_t> *parent, std::size_t item) {
    while ((*parent)[item] != item) {
        (*parent)[item] = (*parent)[(*parent)[item]];
        item = (*parent)[item];
    }
    return item;
}

// Which peak each open track takes (or peaks.size() for none): the
// assignment of least cost over each group of tracks and peaks linked by
// predictions within the drift.
void assign_peaks(const std::vector<Track> &open, const FramePeaks &frame,
                  const TrackingSettings &settings, TrackingRoom *room) {
    const std::vector<Peak> &peaks = frame.peaks;
    const std::size_t tracks = open.size(), none = peaks.size();
    std::vector<std::size_t> &taken = room->taken;
    taken.assign(tracks, none);
    // The first peak at or above a frequency (they come by frequency).
    const auto frequency_of = [&](std::size_t p) { return peaks[p].frequency; };
    const auto first_from = [&](double frequency) {
        return first_not_below(frame.steps, peaks.size(), frequency, frequency_of);
    };
    // The pairs cheaper than leaving both alone, track by track, and how
    // many tracks want each peak.
    std::vector<Pair> &pairs = room->pairs;
    std::vector<std::size_t> &pairsOf = room->pairsOf; // [pairsOf[t], pairsOf[t + 1])
    std::vector<std::size_t> &wanted = room->wanted;
    pairs.clear();
    pairsOf.assign(tracks + 1, 0);
    wanted.assign(peaks.size(), 0);
    for (std::size_t t = 0; t < tracks; ++t) {
        const Track &track = open[t];
        const double drift = settings.bands[track.band].drift;
        for (std::size_t p = first_from(track.predicted - drift);
             p < peaks.size() && peaks[p].frequency <= track.predicted + drift; ++p)
            if (const double c = cost_of(track, peaks[p], drift); c < 2 * kUnmatched) {
                pairs.push_back({p, c});
                ++wanted[p];
            }
        pairsOf[t + 1] = pairs.size();
    }
    // The cheapest pair of a track and the peaks it links; so for a track
    // whose peaks no other track wants, most of them. The others link
    // their tracks and peaks into groups, the items after.
    const auto take_cheapest = [&](const std::size_t *group, std::size_t count) {
        double best = 2 * kUnmatched;
        std::size_t bestTrack = 0, bestPeak = none;
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t e = pairsOf[group[i]]; e < pairsOf[group[i] + 1]; ++e)
                if (pairs[e].cost < best) {
                    best = pairs[e].cost;
                    bestTrack = group[i];
                    bestPeak = pairs[e].peak;
                }
        if (bestPeak != none)
            taken[bestTrack] = bestPeak;
    };
    constexpr std::size_t kLinked = SIZE_MAX; // in wanted: a peak of a group
    std::vector<std::size_t> &parent = room->parent, &items = room->items;
    parent.resize(tracks + peaks.size());
    items.clear();
    for (std::size_t t = 0; t < tracks; ++t) {
        const Pair *from = pairs.data() + pairsOf[t], *to = pairs.data() + pairsOf[t + 1];
        if (std::all_of(from, to, [&](const Pair &pair) { return wanted[pair.peak] == 1; })) {
            take_cheapest(&t, 1);
            continue;
        }
        items.push_back(t);
        parent[t] = t;
        for (const Pair *pair = from; pair != to; ++pair) {
            const std::size_t peak = tracks + pair->peak;
            if (wanted[pair->peak] != kLinked) {
                wanted[pair->peak] = kLinked;
                parent[peak] = peak;
            }
            parent[group_of(&parent, peak)] = group_of(&parent, t);
        }
    }
    if (items.empty())
        return;
    for (std::size_t p = 0; p < peaks.size(); ++p)
        if (wanted[p] == kLinked)
            items.push_back(tracks + p);
    // The items by group (a count of each, then a place for each), tracks
    // first in each as items come in order, and each one's place in its
    // group's tracks or peaks.
    std::vector<std::size_t> &number = room->group, &starts = room->starts, &order = room->order,
                             &place = room->place;
    number.resize(tracks + peaks.size());
    starts.assign(1, 0);
    for (const std::size_t item : items) {
        const std::size_t root = group_of(&parent, item);
        if (root == item) {
            number[root] = starts.size() - 1;
            starts.push_back(0);
        }
    }
    for (const std::size_t item : items)
        ++starts[number[group_of(&parent, item)] + 1];
    const std::size_t groups = starts.size() - 1;
    for (std::size_t g = 0; g < groups; ++g)
        starts[g + 1] += starts[g];
    order.resize(items.size());
    place.resize(tracks + peaks.size());
    std::vector<std::size_t> &next = room->next; // the next place of each group
    next.assign(starts.begin(), starts.end() - 1);
    for (const std::size_t item : items)
        order[next[number[group_of(&parent, item)]]++] = item;
    std::vector<double> &cost = room->cost;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t *members = order.data() + starts[g];
        const std::size_t size = starts[g + 1] - starts[g];
        const auto groupTracks = static_cast<std::size_t>(
            std::find_if(members, members + size,
                         [&](std::size_t item) { return item >= tracks; }) -
            members);
        const std::size_t found = size - groupTracks;
        if (found == 1) {
            take_cheapest(members, groupTracks);
            continue;
        }
        for (std::size_t k = 0; k < size; ++k)
            place[members[k]] = k < groupTracks ? k : k - groupTracks;
        // Rows are the smaller side.
        const bool byTrack = groupTracks <= found;
        const std::size_t rows = byTrack ? groupTracks : found;
        const std::size_t columns = byTrack ? found : groupTracks;
        cost.assign(rows * columns, 2 * kUnmatched);
        for (std::size_t i = 0; i < groupTracks; ++i)
            for (std::size_t e = pairsOf[members[i]]; e < pairsOf[members[i] + 1]; ++e) {
                const std::size_t j = place[tracks + pairs[e].peak];
                cost[byTrack ? i * columns + j : j * columns + i] = pairs[e].cost;
            }
        least_cost_assignment(cost, rows, columns, &room->assignment);
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t c = room->assignment.assigned[r];
            if (cost[r * columns + c] >= 2 * kUnmatched)
                continue;
            const std::size_t i = byTrack ? r : c, j = byTrack ? c : r;
            taken[members[i]] = members[groupTracks + j] - tracks;
        }
    }
}

} // namespace

void index_peaks(FramePeaks *frame) {
    // In twice as many steps as there are peaks.
    const std::vector<Peak> &peaks = frame->peaks;
    make_steps(
        peaks.size(), 2 * peaks.size(), [&](std::size_t p) { return peaks[p].frequency; },
        &frame->steps);
}

bool track_frame(Tracker *tracker, std::int64_t frame, const FramePeaks &found) {
    const std::vector<Peak> &peaks = found.peaks;
    if (tracker->tooManyPartials)
        return false;
    const TrackingSettings &s = tracker->settings;
    frame_at(tracker, frame);
    for (Track &track : tracker->open)
        predict(&track, frame, s.hop);
    TrackingRoom &room = tracker->room;
    assign_peaks(tracker->open, found, s, &room);
    const std::vector<std::size_t> &taken = room.taken;
    std::vector<char> &used = room.used;
    used.assign(peaks.size(), 0);
    // The partials that go on keep their order, closed up in place over
    // those that end.
    std::vector<Track> &open = tracker->open;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < open.size(); ++i) {
        Track &track = open[i];
        if (taken[i] < peaks.size()) {
            used[taken[i]] = 1;
            extend(tracker, &track, frame, peaks[taken[i]]);
            if (!confirm(tracker, &track))
                return false;
            if (track.index != 0 && track.rows.size() > 2 * kTrendRows)
                track.rows.erase(track.rows.begin(),
                                 track.rows.end() - static_cast<std::ptrdiff_t>(kTrendRows));
        } else if (frame - track.last > s.bands[track.band].patience) {
            end_track(tracker, track);
            room.spareTrackRows.push_back(std::move(track.rows));
            continue;
        }
        if (kept != i)
            open[kept] = std::move(track);
        ++kept;
    }
    open.resize(kept);
    // A partial begins at frame 1 at the earliest, after its row of 0.
    for (std::size_t j = 0; j < peaks.size() && frame > 0; ++j)
        if (!used[j]) {
            Track &track = open.emplace_back();
            track.rows = spare(&room.spareTrackRows);
            track.first = track.last = frame;
            track.band = peaks[j].band;
            track.level = peaks[j].level;
            track.rows.push_back({frame, peaks[j].frequency, peaks[j].amplitude, peaks[j].phase});
            if (!confirm(tracker, &track))
                return false;
        }
    // This frame may still take the rows of 0 of partials that begin in
    // the next.
    std::int64_t settled = frame;
    for (const Track &track : tracker->open)
        settled = std::min(settled, track.index != 0 ? track.last + 1 : track.first - 1);
    settle(tracker, settled);
    return true;
}

void finish_tracking(Tracker *tracker) {
    for (const Track &track : tracker->open)
        end_track(tracker, track);
    tracker->open.clear();
    settle(tracker, INT64_MAX);
}

void hand_on(std::vector<FrameRows> *frames, HandedOn *handed,
             void (*done)(void *, const FrameRows &), void *context) {
    const auto byIndex = [](const TrackRow &a, const TrackRow &b) { return a.index < b.index; };
    for (FrameRows &frame : *frames) {
        if (!std::is_sorted(frame.rows.begin(), frame.rows.end(), byIndex))
            std::sort(frame.rows.begin(), frame.rows.end(), byIndex);
        handed->rows += static_cast<std::int64_t>(frame.rows.size());
        for (const TrackRow &row : frame.rows)
            handed->loudest = std::max(handed->loudest, static_cast<double>(row.amplitude));
        done(context, frame);
    }
}

void take_back(Tracker *tracker, std::vector<FrameRows> *frames) {
    for (FrameRows &frame : *frames)
        tracker->room.spareFrameRows.push_back(std::move(frame.rows));
    frames->clear();
}

} // namespace analyze
