// Writing the prepared analysis.
//
// The points are written a piece of time at a time, by four workers: each
// takes the next piece, puts the points of every slot in it in time order
// (rows of one time then stand in slot order) and formats its frames, then
// writes them when the pieces before it are written. On the grid, times
// are whole milliseconds and the order is a count by millisecond; off it,
// a stable sort by time.
#include "written.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <mutex>

#include "atomic_output.h"
#include "breakpoint_format.h"
#include "mechanisms.h"
#include "parallel.h"

namespace prepare {

namespace {

// Four workers: a piece takes about three times as long to format as to
// write, so that while one writes, the others format the pieces after it.
constexpr unsigned kWorkers = 4;
constexpr std::int64_t kWindowMs = 64;       // the step of the pieces' ends
constexpr std::int64_t kPieceRows = 1 << 14; // the least rows of a piece, but the last

// Where a slot's next point stands: a partial of the slot, a point of it.
struct Place {
    std::uint32_t partial = 0, point = 0;
};

// The slots' partials, each slot's in time order (they do not overlap).
struct Slots {
    std::vector<std::vector<const Partial *>> partials;

    bool done(std::size_t slot, Place at) const { return at.partial == partials[slot].size(); }
    // The place of the slot's first point at end or later, from at; adds
    // the points passed to *passed.
    Place after(std::size_t slot, Place at, double end, std::int64_t *passed) const {
        const std::vector<const Partial *> &list = partials[slot];
        while (at.partial < list.size() && list[at.partial]->points.back().time < end) {
            *passed += static_cast<std::int64_t>(list[at.partial]->points.size() - at.point);
            at = {at.partial + 1, 0};
        }
        if (at.partial < list.size()) {
            // Galloping from at: the end is a few windows' points away.
            const Points &points = list[at.partial]->points;
            std::size_t low = at.point, step = 1;
            while (low + step < points.size() && points[low + step].time < end) {
                low += step;
                step *= 2;
            }
            const auto to = static_cast<std::uint32_t>(
                std::lower_bound(points.begin() + static_cast<std::ptrdiff_t>(low),
                                 points.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min(low + step, points.size())),
                                 end, [](const Point &p, double t) { return p.time < t; }) -
                points.begin());
            *passed += to - at.point;
            at.point = to;
        }
        return at;
    }
    // Calls take(slot, point) for the points of every slot from its place in
    // from up to end, slot after slot.
    template <typename Take>
    void each_before(const std::vector<Place> &from, double end, const Take &take) const {
        for (std::size_t s = 0; s < partials.size(); s++) {
            const std::vector<const Partial *> &list = partials[s];
            for (std::size_t p = from[s].partial, i = from[s].point; p < list.size(); p++, i = 0) {
                const Point *points = list[p]->points.data();
                const std::size_t count = list[p]->points.size();
                for (; i < count && points[i].time < end; i++)
                    take(s, points[i]);
                if (i < count)
                    break;
            }
        }
    }
};

// A piece's frames, formatted, and their figures.
struct Formatted {
    SDIF_Bytes bytes;
    Written figures;
};

void add_frame(Formatted *out, double time, std::int32_t rows, const float *values) {
    SDIF_PutMatrixFrame(out->bytes, "1TRC", time, PREPARED_STREAM, rows, 4, values);
    Written &w = out->figures;
    if (w.frames == 0)
        w.firstTime = time;
    w.lastTime = time;
    w.frames++;
    w.rows += rows;
}

// A row on the grid as the slots give it, before the rows are put in time
// order: its millisecond from the piece's first.
struct GridRow {
    std::uint32_t ms;
    float slot, frequency, amplitude;
};

// A worker's room, kept from piece to piece.
struct Scratch {
    std::vector<float> rows;          // slot, frequency, amplitude, phase
    std::vector<std::int64_t> perMs;  // grid: rows before each millisecond
    std::vector<std::int64_t> next;   // grid: the place of each millisecond's next row
    std::vector<GridRow> gridRows;    // grid: the piece's rows, slot after slot
    std::vector<double> times;        // off the grid: each row's
    std::vector<std::uint32_t> order; // off the grid: the rows in time order
};

// Formats the points of the slots from their places in from (at time
// begin or later) up to end.
void format_piece(const Slots &slots, const std::vector<Place> &from, double begin, double end,
                  bool grid, Scratch *scratch, Formatted *out) {
    out->bytes.clear();
    out->figures = {};
    std::vector<float> &rows = scratch->rows;
    float largest = 0;
    if (grid) {
        // The rows as the slots give them, with a count by millisecond over
        // the piece's milliseconds (a piece spans far fewer than 2^32 of
        // them: a count of each is held); then each in its millisecond's
        // place, in the order they came.
        const std::int64_t first = nearest_millisecond(begin), last = nearest_millisecond(end);
        std::vector<std::int64_t> &perMs = scratch->perMs;
        perMs.assign(static_cast<std::size_t>(last - first) + 2, 0);
        std::vector<GridRow> &gridRows = scratch->gridRows;
        gridRows.clear();
        slots.each_before(from, end, [&](std::size_t s, const Point &p) {
            const auto ms = static_cast<std::uint32_t>(nearest_millisecond(p.time) - first);
            perMs[ms + std::size_t{1}]++;
            gridRows.push_back({ms, static_cast<float>(s + 1), p.frequency, p.amplitude});
        });
        for (std::size_t i = 1; i < perMs.size(); i++)
            perMs[i] += perMs[i - 1];
        rows.resize(4 * static_cast<std::size_t>(perMs.back()));
        std::vector<std::int64_t> &next = scratch->next;
        next.assign(perMs.begin(), perMs.end() - 1);
        for (const GridRow &r : gridRows) {
            float *row = &rows[4 * static_cast<std::size_t>(next[r.ms]++)];
            row[0] = r.slot;
            row[1] = r.frequency;
            row[2] = r.amplitude;
            row[3] = 0;
            largest = std::max(largest, r.amplitude);
        }
        for (std::size_t i = 0; i + 1 < perMs.size(); i++) {
            const auto count = static_cast<std::int32_t>(perMs[i + 1] - perMs[i]);
            if (count > 0)
                add_frame(out, frame_time_of(first + static_cast<std::int64_t>(i)), count,
                          &rows[4 * static_cast<std::size_t>(perMs[i])]);
        }
    } else {
        std::vector<double> &times = scratch->times;
        times.clear();
        rows.clear();
        slots.each_before(from, end, [&](std::size_t s, const Point &p) {
            times.push_back(p.time);
            rows.insert(rows.end(), {static_cast<float>(s + 1), p.frequency, p.amplitude, 0});
            largest = std::max(largest, p.amplitude);
        });
        std::vector<std::uint32_t> &order = scratch->order;
        order.resize(times.size());
        for (std::uint32_t i = 0; i < order.size(); i++)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return times[a] < times[b]; });
        std::vector<float> frame;
        for (std::size_t i = 0; i < order.size();) {
            const double time = times[order[i]];
            frame.clear();
            for (; i < order.size() && times[order[i]] == time; i++)
                frame.insert(frame.end(), rows.begin() + 4 * order[i],
                             rows.begin() + 4 * order[i] + 4);
            add_frame(out, time, static_cast<std::int32_t>(frame.size() / 4), frame.data());
        }
    }
    out->figures.largestAmplitude = largest;
}

} // namespace

bool write_prepared(std::FILE *out, const Partials &partials, int slotCount, bool grid,
                    const SDIF_NameValues &table, bool writeBehind, Written *written, int *error,
                    Crew *crew) {
    Slots slots;
    slots.partials.resize(static_cast<std::size_t>(slotCount));
    for (const Partial &partial : partials)
        slots.partials[static_cast<std::size_t>(partial.slot - 1)].push_back(&partial);
    // Each slot's partials in time order, on a few threads: the points of
    // thousands of partials stand apart in memory.
    const auto sort_slot = [&](std::size_t s, unsigned) {
        std::vector<const Partial *> &list = slots.partials[s];
        std::sort(list.begin(), list.end(), [](const Partial *a, const Partial *b) {
            return a->points.front().time < b->points.front().time;
        });
    };
    share_indices(slots.partials.size(), threads_for(Pass::AtEnds, partials.size()), 1, sort_slot,
                  crew);
    double start = INFINITY;
    for (const std::vector<const Partial *> &list : slots.partials) {
        if (!list.empty())
            start = std::min(start, list.front()->points.front().time);
    }
    SDIF_Bytes head;
    SDIF_PutGlobalHeader(head);
    SDIF_PutNameValueFrame(head, partials.empty() ? 0 : start, PREPARED_STREAM, table);
    // A write's reason is taken where it fails: errno is each thread's own.
    errno = 0;
    bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size();
    int writeError = ok ? 0 : errno;
    long long bytesWritten = static_cast<long long>(head.size()); // of the pieces before the next

    // The pieces are handed out in time order; their windows end on whole
    // milliseconds on the grid, so that none splits a frame.
    std::mutex handing;
    std::vector<Place> places(slots.partials.size()); // where the next piece starts
    double to = start;
    std::int64_t handed = 0;
    std::int64_t stride = 1; // the windows a piece steps at first: those of the last
    const auto take_piece = [&](std::vector<Place> *from, double *begin,
                                double *end) -> std::int64_t {
        std::lock_guard<std::mutex> lock(handing);
        bool anyLeft = false;
        for (std::size_t s = 0; s < places.size() && !anyLeft; s++)
            anyLeft = !slots.done(s, places[s]);
        if (!anyLeft)
            return -1;
        *from = places;
        *begin = to;
        // Windows until the piece holds enough rows or none are left, as
        // many at a step as the last piece took, then twice as many.
        std::int64_t rows = 0, windows = 0;
        for (std::int64_t step = stride; rows < kPieceRows && anyLeft; step *= 2) {
            to = grid ? static_cast<double>(nearest_millisecond(to) + step * kWindowMs) / 1000
                      : to + static_cast<double>(step) * (kWindowMs / 1000.0);
            windows += step;
            anyLeft = false;
            for (std::size_t s = 0; s < places.size(); s++) {
                places[s] = slots.after(s, places[s], to, &rows);
                anyLeft = anyLeft || !slots.done(s, places[s]);
            }
        }
        stride = rows > 2 * kPieceRows ? std::max<std::int64_t>(1, windows / 2) : windows;
        *end = to;
        return handed++;
    };
    std::atomic<std::int64_t> turn{0}; // the pieces written
    std::atomic<bool> failed{false};   // a piece could not be formatted
    float largest = 0;
    const auto write_pieces = [&](unsigned) {
        Scratch scratch;
        Formatted formatted;
        std::vector<Place> from;
        std::exception_ptr failure;
        double begin = 0, end = 0;
        for (std::int64_t piece; (piece = take_piece(&from, &begin, &end)) >= 0;) {
            run_step([&] { format_piece(slots, from, begin, end, grid, &scratch, &formatted); },
                     &failed, &failure);
            wait_for_turn(turn, piece);
            if (failed.load(std::memory_order_relaxed)) {
                pass_turn(&turn, piece + 1);
                continue;
            }
            const SDIF_Bytes &bytes = formatted.bytes;
            if (ok && !bytes.empty()) {
                errno = 0;
                ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
                writeError = ok ? 0 : errno;
            }
            const long long pieceStart = bytesWritten;
            bytesWritten += static_cast<long long>(bytes.size());
            const Written &w = formatted.figures;
            if (w.frames > 0) {
                if (written->frames == 0)
                    written->firstTime = w.firstTime;
                written->lastTime = w.lastTime;
            }
            written->frames += w.frames;
            written->rows += w.rows;
            largest = std::max(largest, w.largestAmplitude);
            pass_turn(&turn, piece + 1);
            if (writeBehind && !without("behind"))
                write_out_behind(out, pieceStart,
                                 pieceStart + static_cast<long long>(bytes.size()));
        }
        raise_kept(failure);
    };
    share_out(without("writers") ? 1 : std::min(all_cores(), kWorkers), write_pieces, crew);
    written->largestAmplitude = std::max(written->largestAmplitude, largest);
    *error = writeError;
    return ok;
}

} // namespace prepare
