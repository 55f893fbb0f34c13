// Writing the prepared analysis.
#include "written.h"

#include <algorithm>
#include <cmath>

#include "breakpoint_format.h"

namespace prepare {

namespace {

constexpr std::size_t kFlushBytes = 1 << 20;
constexpr std::size_t kAhead = 16; // points: four cache lines

bool flush(SDIF_Bytes *bytes, std::FILE *out) {
    const bool ok = std::fwrite(bytes->data(), 1, bytes->size(), out) == bytes->size();
    bytes->clear();
    return ok;
}

// Where the merge stands in one slot: its partials in time order, and the
// next point.
struct SlotCursor {
    std::vector<const Partial *> partials;
    std::size_t partial = 0, point = 0;
    const Point &at() const { return partials[partial]->points[point]; }
    bool advance() {
        const std::vector<Point> &points = partials[partial]->points;
        if (++point < points.size()) {
            // The slots are merged side by side, too many streams for the
            // processor to foresee: ask for the points a few lines ahead.
            if (point + kAhead < points.size())
                __builtin_prefetch(&points[point + kAhead]);
            return true;
        }
        point = 0;
        return ++partial < partials.size();
    }
};

using Next = std::pair<double, int>; // a slot's next time, and the slot index

// The slots' next points as a binary heap, least first (no two are equal:
// the slot breaks ties). Replacing the top sifts the new item down in one
// pass, instead of a pop and a push.
void replace_top(std::vector<Next> *heap, Next item) {
    std::vector<Next> &h = *heap;
    std::size_t at = 0;
    for (std::size_t child = 1; child < h.size(); child = 2 * at + 1) {
        if (child + 1 < h.size() && h[child + 1] < h[child])
            child++;
        if (!(h[child] < item))
            break;
        h[at] = h[child];
        at = child;
    }
    h[at] = item;
}

void pop_top(std::vector<Next> *heap) {
    std::pop_heap(heap->begin(), heap->end(), std::greater<>());
    heap->pop_back();
}

} // namespace

bool write_prepared(std::FILE *out, const std::vector<Partial> &partials, int slots, bool grid,
                    const SDIF_NameValues &table, Written *written) {
    std::vector<SlotCursor> cursors(static_cast<std::size_t>(slots));
    for (const Partial &partial : partials)
        cursors[static_cast<std::size_t>(partial.slot - 1)].partials.push_back(&partial);
    // Each slot's points in time order: its partials do not overlap.
    std::vector<Next> next;
    for (std::size_t s = 0; s < cursors.size(); s++) {
        std::sort(cursors[s].partials.begin(), cursors[s].partials.end(),
                  [](const Partial *a, const Partial *b) {
                      return a->points.front().time < b->points.front().time;
                  });
        if (!cursors[s].partials.empty())
            next.push_back({cursors[s].at().time, static_cast<int>(s)});
    }
    std::make_heap(next.begin(), next.end(), std::greater<>());
    SDIF_Bytes bytes;
    bytes.reserve(2 * kFlushBytes);
    SDIF_PutGlobalHeader(bytes);
    SDIF_PutNameValueFrame(bytes, next.empty() ? 0 : next.front().first, PREPARED_STREAM, table);
    std::vector<float> rows;
    bool ok = true;
    while (!next.empty()) {
        const double time = next.front().first;
        rows.clear();
        while (!next.empty() && next.front().first == time) {
            const int s = next.front().second;
            SlotCursor &cursor = cursors[static_cast<std::size_t>(s)];
            const Point &point = cursor.at();
            rows.insert(rows.end(), {static_cast<float>(s + 1), point.frequency, point.amplitude, 0});
            written->largestAmplitude = std::max(written->largestAmplitude, point.amplitude);
            if (cursor.advance())
                replace_top(&next, {cursor.at().time, s});
            else
                pop_top(&next);
        }
        const auto count = static_cast<std::int32_t>(rows.size() / 4);
        const double frameTime = grid ? frame_time_of(std::llround(time * 1000)) : time;
        SDIF_PutMatrixFrame(bytes, "1TRC", frameTime, PREPARED_STREAM, count, 4, rows.data());
        if (written->frames == 0)
            written->firstTime = frameTime;
        written->lastTime = frameTime;
        written->frames++;
        written->rows += count;
        if (bytes.size() >= kFlushBytes)
            ok = flush(&bytes, out) && ok;
    }
    return flush(&bytes, out) && ok;
}

} // namespace prepare
