// An analysis as trackmill-prepare reads it: the partials of one stream of
// partial frames (1TRC, 1HRM or RBEP), each a sequence of points in time
// order, with what was dropped on the way and why.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "huge_pages.h"
#include "mechanisms.h"
#include "parallel.h"
#include "sdif_read.h"

namespace prepare {

// Frequency and amplitude in the single precision in which they are
// written; the time as read, so that frames keep their exact times.
struct Point {
    double time; // seconds
    float frequency;
    float amplitude;
    bool operator==(const Point &) const = default;
};
using Points = std::vector<Point, PointAllocator<Point>>;

// The nearest whole millisecond of a time in seconds (half away from 0):
// a truncation and a compare where the time is not negative, every
// point's time on the grid is a whole number of them.
inline std::int64_t nearest_millisecond(double seconds) {
    const double ms = seconds * 1000;
    if (!(ms >= 0 && ms < 0x1p62))
        return std::llround(ms);
    const auto whole = static_cast<std::int64_t>(ms);
    return ms - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

// A point's phase and bandwidth, kept only where they are asked for.
struct PhaseAndBandwidth {
    float phase, bandwidth;
    bool operator==(const PhaseAndBandwidth &) const = default;
};

struct Partial {
    double index;              // in the file
    Points points;             // in time order, one per time
    std::vector<PhaseAndBandwidth> phases; // of each point, with Analysis::withPhases
    double energy = 0;         // sum of (a1^2 + a2^2) / 2 x (t2 - t1)
    int slot = 0;              // 1 to the number of slots, once placed
    bool operator==(const Partial &) const = default;
};
using Partials = std::vector<Partial, HugePageAllocator<Partial>>;

// Counts by reason, in the order the reasons were first met.
struct Counts {
    std::vector<std::pair<std::string, std::int64_t>> byReason;
    void add(std::string_view reason, std::int64_t n = 1);
    std::int64_t total() const;
    bool operator==(const Counts &) const = default;
};

struct Analysis {
    // Set by the caller: each partial keeps its points' phases and
    // bandwidths too (the input is then read in one part).
    bool withPhases = false;
    std::string frameType;      // of the stream read, e.g. "RBEP"
    std::int32_t stream = 0;
    std::string streamsSeen;    // every stream of partial frames, e.g. "1 (RBEP), 3 (1TRC)"
    std::string dataTypes;      // of the matrices read, e.g. "float64"
    std::int64_t frames = 0, rows = 0;
    double lowIndex = 0, highIndex = 0;
    double firstTime = 0, lastTime = 0;
    std::int64_t sizeMismatches = 0; // frames whose size field disagrees with their matrices
    std::string damage;              // where the walk stopped, with --salvage
    std::int64_t damagedFrame = 0;   // the offset of the frame damaged
    SdifResult headerResult = SDIF_Ok; // the reader's, of a global header it refused
    std::int64_t inputSize = -1;     // in bytes; -1 when not known (a pipe)
    std::int64_t junkOffset = -1;    // of bytes after the last frame that begin none
    Counts droppedRows;
    Partials partials;
    bool operator==(const Analysis &) const = default;
};

// An input of this many bytes or more is read in parts at once where it
// can be read at several places at once (a regular file, bytes in memory),
// in as many as asked for, at most kMostParts.
inline constexpr std::int64_t kReadInPartsFrom = std::int64_t{16} << 20;
inline constexpr unsigned kMostParts = 4;

// Reads the partial frames of stream (or, when stream is -1 and not given,
// the first stream that holds partial frames) from input, on the threads
// of crew when given. Returns "" with the analysis, or the reason it cannot
// be read: a bad header, damage (unless salvage), no partial frames. The
// analysis is the same however the input is read.
std::string read_analysis(SDIF_Input *input, bool streamGiven, std::int32_t stream, bool salvage,
                          Analysis *analysis, std::int64_t inPartsFrom = kReadInPartsFrom,
                          Crew *crew = nullptr, unsigned mostParts = kMostParts);

// How a pass over the partials goes on a few threads: one over their
// points always (it takes milliseconds, about what starting threads
// costs); one that looks at each partial's ends alone only when there are
// many partials (their points stand apart in memory, and the look waits on
// memory more than it works).
enum class Pass { OverPoints, AtEnds };
inline constexpr unsigned kPassThreads = 4;
inline constexpr std::size_t kManyPartials = std::size_t{1} << 15;

inline unsigned threads_for(Pass pass, std::size_t partials) {
    return (pass == Pass::OverPoints || partials >= kManyPartials) && !without("passes")
               ? std::min(all_cores(), kPassThreads)
               : 1;
}

// Runs work(partial, worker) for every partial, worker below kPassThreads,
// on the threads of crew when given.
template <typename Work>
void for_each_partial(Partials *partials, Pass pass, const Work &work, Crew *crew = nullptr) {
    const unsigned threads = threads_for(pass, partials->size());
    share_indices(
        partials->size(), threads, std::max<std::size_t>(1, partials->size() / (8 * threads)),
        [&](std::size_t p, unsigned worker) { work((*partials)[p], worker); }, crew);
}

// Frees the partials (a hundred thousand partials' points take
// milliseconds to free on one thread).
void free_partials(Partials *partials, Crew *crew = nullptr);

} // namespace prepare
