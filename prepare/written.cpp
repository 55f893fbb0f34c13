// Writing the prepared analysis.
#include "written.h"

#include <algorithm>
#include <queue>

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

} // namespace

bool write_prepared(std::FILE *out, const std::vector<Partial> &partials, int slots,
                    const SDIF_NameValues &table, Written *written) {
    std::vector<SlotCursor> cursors(static_cast<std::size_t>(slots));
    for (const Partial &partial : partials)
        cursors[static_cast<std::size_t>(partial.slot - 1)].partials.push_back(&partial);
    // Each slot's points in time order: its partials do not overlap.
    using Next = std::pair<double, int>; // time, slot index
    std::priority_queue<Next, std::vector<Next>, std::greater<>> next;
    for (std::size_t s = 0; s < cursors.size(); s++) {
        std::sort(cursors[s].partials.begin(), cursors[s].partials.end(),
                  [](const Partial *a, const Partial *b) {
                      return a->points.front().time < b->points.front().time;
                  });
        if (!cursors[s].partials.empty())
            next.push({cursors[s].at().time, static_cast<int>(s)});
    }
    SDIF_Bytes bytes;
    bytes.reserve(2 * kFlushBytes);
    SDIF_PutGlobalHeader(bytes);
    SDIF_PutNameValueFrame(bytes, next.empty() ? 0 : next.top().first, PREPARED_STREAM, table);
    std::vector<float> rows;
    bool ok = true;
    while (!next.empty()) {
        const double time = next.top().first;
        rows.clear();
        while (!next.empty() && next.top().first == time) {
            const int s = next.top().second;
            next.pop();
            SlotCursor &cursor = cursors[static_cast<std::size_t>(s)];
            const Point &point = cursor.at();
            rows.insert(rows.end(), {static_cast<float>(s + 1), point.frequency, point.amplitude, 0});
            written->largestAmplitude = std::max(written->largestAmplitude, point.amplitude);
            if (cursor.advance())
                next.push({cursor.at().time, s});
        }
        const auto count = static_cast<std::int32_t>(rows.size() / 4);
        SDIF_PutMatrixFrame(bytes, "1TRC", time, PREPARED_STREAM, count, 4, rows.data());
        if (written->frames == 0)
            written->firstTime = time;
        written->lastTime = time;
        written->frames++;
        written->rows += count;
        if (bytes.size() >= kFlushBytes)
            ok = flush(&bytes, out) && ok;
    }
    return flush(&bytes, out) && ok;
}
