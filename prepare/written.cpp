// Writing the prepared analysis.
//
// The slots' points are gathered a window of time at a time, slot after
// slot, and put in time order there; rows of one time then stand in slot
// order. On the grid, times are whole milliseconds and the order is a count
// by millisecond; off it, a stable sort by time.
#include "written.h"

#include <algorithm>
#include <cmath>

#include "breakpoint_format.h"

namespace prepare {

namespace {

constexpr std::size_t kFlushBytes = 1 << 20;
constexpr std::int64_t kWindowMs = 256; // the points gathered at a time

bool flush(SDIF_Bytes *bytes, std::FILE *out) {
    const bool ok = std::fwrite(bytes->data(), 1, bytes->size(), out) == bytes->size();
    bytes->clear();
    return ok;
}

// Where a slot stands: its partials in time order, and the next point.
struct SlotCursor {
    std::vector<const Partial *> partials;
    std::size_t partial = 0, point = 0;
    bool done() const { return partial == partials.size(); }
    const Point &at() const { return partials[partial]->points[point]; }
    void advance() {
        if (++point == partials[partial]->points.size()) {
            point = 0;
            partial++;
        }
    }
};

struct Row {
    double time;
    float slot, frequency, amplitude;
};

// The points of every slot before end, in time order, slot order within a
// time.
void gather_window(std::vector<SlotCursor> &cursors, double end, bool grid,
                   std::vector<Row> *gathered, std::vector<Row> *ordered,
                   std::vector<std::size_t> *perMs) {
    gathered->clear();
    for (std::size_t s = 0; s < cursors.size(); s++) {
        SlotCursor &cursor = cursors[s];
        for (; !cursor.done() && cursor.at().time < end; cursor.advance()) {
            const Point &point = cursor.at();
            gathered->push_back(
                {point.time, static_cast<float>(s + 1), point.frequency, point.amplitude});
        }
    }
    if (!grid) {
        std::stable_sort(gathered->begin(), gathered->end(),
                         [](const Row &a, const Row &b) { return a.time < b.time; });
        std::swap(*gathered, *ordered);
        return;
    }
    // A count by millisecond from the window's first.
    if (gathered->empty()) {
        ordered->clear();
        return;
    }
    const auto ms = [](const Row &row) { return std::int64_t{nearest_millisecond(row.time)}; };
    std::int64_t first = ms(gathered->front()), last = first;
    for (const Row &row : *gathered) {
        first = std::min(first, ms(row));
        last = std::max(last, ms(row));
    }
    perMs->assign(static_cast<std::size_t>(last - first) + 2, 0);
    for (const Row &row : *gathered)
        (*perMs)[static_cast<std::size_t>(ms(row) - first) + 1]++;
    for (std::size_t i = 1; i < perMs->size(); i++)
        (*perMs)[i] += (*perMs)[i - 1];
    ordered->resize(gathered->size());
    for (const Row &row : *gathered)
        (*ordered)[(*perMs)[static_cast<std::size_t>(ms(row) - first)]++] = row;
}

} // namespace

bool write_prepared(std::FILE *out, const std::vector<Partial> &partials, int slots, bool grid,
                    const SDIF_NameValues &table, Written *written) {
    std::vector<SlotCursor> cursors(static_cast<std::size_t>(slots));
    double start = INFINITY;
    for (const Partial &partial : partials) {
        cursors[static_cast<std::size_t>(partial.slot - 1)].partials.push_back(&partial);
        start = std::min(start, partial.points.front().time);
    }
    // Each slot's points in time order: its partials do not overlap.
    for (SlotCursor &cursor : cursors)
        std::sort(cursor.partials.begin(), cursor.partials.end(),
                  [](const Partial *a, const Partial *b) {
                      return a->points.front().time < b->points.front().time;
                  });
    SDIF_Bytes bytes;
    bytes.reserve(2 * kFlushBytes);
    SDIF_PutGlobalHeader(bytes);
    SDIF_PutNameValueFrame(bytes, partials.empty() ? 0 : start, PREPARED_STREAM, table);
    std::vector<Row> gathered, ordered;
    std::vector<std::size_t> perMs;
    std::vector<float> matrix;
    bool ok = true;
    float largest = 0; // kept here, where the rows written cannot alias it
    const auto anyLeft = [&] {
        return std::any_of(cursors.begin(), cursors.end(),
                           [](const SlotCursor &cursor) { return !cursor.done(); });
    };
    // Windows end on whole milliseconds on the grid, so that none is split.
    for (double to = start; anyLeft();) {
        to = grid ? static_cast<double>(nearest_millisecond(to) + kWindowMs) / 1000
                  : to + kWindowMs / 1000.0;
        gather_window(cursors, to, grid, &gathered, &ordered, &perMs);
        for (std::size_t i = 0; i < ordered.size();) {
            const double time = ordered[i].time;
            matrix.clear();
            for (; i < ordered.size() && ordered[i].time == time; i++) {
                const Row &row = ordered[i];
                matrix.insert(matrix.end(), {row.slot, row.frequency, row.amplitude, 0});
                largest = std::max(largest, row.amplitude);
            }
            const auto count = static_cast<std::int32_t>(matrix.size() / 4);
            const double frameTime = grid ? frame_time_of(nearest_millisecond(time)) : time;
            SDIF_PutMatrixFrame(bytes, "1TRC", frameTime, PREPARED_STREAM, count, 4,
                                matrix.data());
            if (written->frames == 0)
                written->firstTime = frameTime;
            written->lastTime = frameTime;
            written->frames++;
            written->rows += count;
            if (bytes.size() >= kFlushBytes)
                ok = flush(&bytes, out) && ok;
        }
    }
    written->largestAmplitude = std::max(written->largestAmplitude, largest);
    return flush(&bytes, out) && ok;
}

} // namespace prepare
