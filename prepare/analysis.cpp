// Reading the analysis.
//
// A partial is the sequence of rows with one index in the stream read. In
// 1TRC and 1HRM streams an index absent from a frame ends its partial (the
// format's convention; analysis programs reuse indices), so a row after
// such a gap starts another; RBEP rows carry their own times, and absence
// splits nothing there. A frame in which an index has a row counts as
// holding it even when the row is dropped.
//
// A large input that can be read at several places at once is read in
// parts at once, each from a frame near its share of the bytes, on a
// reader and a thread of its own: a part's walk must come to the frame
// where the next part starts, else the parts after it are given up and it
// reads on. The parts are then joined as one walk over them would have
// read them, a partial that goes on from one part to the next made one.
#include "analysis.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

#include "breakpoint_format.h"
#include "constant_text.h"
#include "mechanisms.h"
#include "parallel.h"
#include "sdif.h"
#include "sdif_bytes.h"
#include "shared_input.h"

namespace prepare {

namespace {

constexpr double kHighestFrequency = BREAKPOINT_MAX; // the most a breakpoint file holds
constexpr auto kAboveHighest =
    text_concat(text("with a frequency above "), decimal<BREAKPOINT_MAX>(), text(" Hz"));

// Why a row cannot be kept, or null when it can.
const char *row_fault(const SDIF_PartialRow &row) {
    if (!std::isfinite(row.time))
        return "with a time that is not a number";
    if (!std::isfinite(row.frequency))
        return "with a frequency that is not a number";
    if (!std::isfinite(row.amplitude))
        return "with an amplitude that is not a number";
    if (row.frequency <= 0)
        return "with a frequency that is not positive";
    if (row.frequency > kHighestFrequency)
        return kAboveHighest.chars;
    if (row.amplitude < 0)
        return "with a negative amplitude";
    return nullptr;
}

// Notes item in list, the items in the order they were first met.
void note_once(std::vector<std::string> *list, const std::string &item) {
    if (std::find(list->begin(), list->end(), item) == list->end())
        list->push_back(item);
}

// The items of list, with commas between.
std::string joined(const std::vector<std::string> &list) {
    std::string text;
    for (const std::string &item : list)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The open partial of an index: its place in the analysis, the last frame
// holding the index, and the entry whose row came next in that frame.
struct OpenPartial {
    std::size_t partial;
    std::int64_t lastFrame;
    std::uint32_t next = 0; // entry + 1, 0 for none
};

// The open partials by index, in a table of open addressing (an analysis
// may number 100,000 partials anew). Analyses write their rows in the same
// order frame after frame, partials that start or end aside, so the entry
// whose row followed the last row's in the frame before is tried first.
// Entries never go away.
struct OpenPartials {
    template <typename T> using Large = std::vector<T, HugePageAllocator<T>>;
    Large<OpenPartial> entries;
    Large<std::uint64_t> keys;        // the index of each entry, as bits
    Large<std::uint32_t> table;       // entry + 1 by hash, 0 when free; a power of two long
    std::uint32_t first = 0;          // entry + 1 of the first row of the last frame
};

// The bits of an index, 0 and -0 alike.
std::uint64_t key_of(double index) {
    return std::bit_cast<std::uint64_t>(index == 0 ? 0.0 : index);
}

// The place of key in the table: its own, or the free one where it goes.
std::size_t place_of(const OpenPartials &open, std::uint64_t key) {
    const std::size_t mask = open.table.size() - 1;
    // Indices are whole numbers in practice: their bits mixed.
    std::size_t at =
        static_cast<std::size_t>((key ^ (key >> 29)) * 0x9E3779B97F4A7C15u >> 20) & mask;
    while (open.table[at] != 0 && open.keys[open.table[at] - 1] != key)
        at = (at + 1) & mask;
    return at;
}

// The entry (+ 1) of index, in a frame whose row before was that of entry
// after (+ 1, 0 at its first row); 0 when the index has none yet.
std::uint32_t find_open(const OpenPartials &open, double index, std::uint32_t after) {
    const std::uint64_t key = key_of(index);
    const std::uint32_t guess = after != 0 ? open.entries[after - 1].next : open.first;
    if (guess != 0 && open.keys[guess - 1] == key)
        return guess;
    if (open.table.empty())
        return 0;
    return open.table[place_of(open, key)];
}

// Notes that the row of entry (+ 1) came after that of entry after (+ 1, 0
// at a frame's first row), for the next frame.
void link_open(OpenPartials *open, std::uint32_t after, std::uint32_t entry) {
    (after != 0 ? open->entries[after - 1].next : open->first) = entry;
}

// A new entry for index; returns it + 1.
std::uint32_t add_open(OpenPartials *open, double index) {
    // At most half full: twice as large, every entry in its new place.
    if (2 * (open->entries.size() + 1) > open->table.size()) {
        open->table.assign(std::max<std::size_t>(64, 2 * open->table.size()), 0);
        for (std::uint32_t e = 0; e < open->entries.size(); e++)
            open->table[place_of(*open, open->keys[e])] = e + 1;
    }
    const std::uint64_t key = key_of(index);
    open->entries.push_back({});
    open->keys.push_back(key);
    const auto entry = static_cast<std::uint32_t>(open->entries.size());
    open->table[place_of(*open, key)] = entry;
    return entry;
}

// The rows of whole frames, read and then taken into partials, on one
// thread or on two in turn. A frame in which damage is found gives nothing.
struct FrameMark {
    std::size_t rowsEnd;      // in the batch
    std::int64_t offset, end; // in the input
    bool splitOnAbsence;      // not RBEP
};
struct Batch {
    std::vector<SDIF_PartialRow> rows;
    std::vector<FrameMark> frames;
    bool last = false; // nothing follows it
};

constexpr std::size_t kBatchRows = 1 << 14;     // the least a batch holds, but the last
constexpr std::int64_t kBatches = 2;            // read and taken in turn
constexpr std::size_t kPartBatchRows = 1 << 10; // of a part read and taken on one thread

} // namespace

void Counts::add(std::string_view reason, std::int64_t n) {
    for (auto &[known, count] : byReason) {
        if (known == reason) {
            count += n;
            return;
        }
    }
    byReason.push_back({std::string(reason), n});
}

std::int64_t Counts::total() const {
    std::int64_t n = 0;
    for (const auto &entry : byReason)
        n += entry.second;
    return n;
}

namespace {

// order_points for a partial whose points have their phases: the points
// and the phases in the same order.
std::int64_t order_points_and_phases(Partial *partial) {
    Points &points = partial->points;
    std::vector<PhaseAndBandwidth> &phases = partial->phases;
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return points[a].time < points[b].time; });
    Points ordered;
    std::vector<PhaseAndBandwidth> orderedPhases;
    for (const std::size_t k : order) {
        if (!ordered.empty() && ordered.back().time == points[k].time) {
            ordered.back() = points[k];
            orderedPhases.back() = phases[k];
        } else {
            ordered.push_back(points[k]);
            orderedPhases.push_back(phases[k]);
        }
    }
    const auto dropped = static_cast<std::int64_t>(points.size() - ordered.size());
    points.swap(ordered);
    phases.swap(orderedPhases);
    return dropped;
}

// Points in time order, one per time: the later row in the file is kept.
// Returns the rows dropped.
std::int64_t order_points(Partial *partial) {
    Points &points = partial->points;
    const auto notBefore = [](const Point &a, const Point &b) { return !(a.time < b.time); };
    if (std::adjacent_find(points.begin(), points.end(), notBefore) == points.end())
        return 0; // in order, one per time: as analyses write them
    if (!partial->phases.empty())
        return order_points_and_phases(partial);
    const auto earlier = [](const Point &a, const Point &b) { return a.time < b.time; };
    if (!std::is_sorted(points.begin(), points.end(), earlier))
        std::stable_sort(points.begin(), points.end(), earlier);
    std::size_t kept = 0;
    for (const Point &point : points) {
        if (kept > 0 && points[kept - 1].time == point.time)
            points[kept - 1] = point;
        else
            points[kept++] = point;
    }
    const auto dropped = static_cast<std::int64_t>(points.size() - kept);
    points.resize(kept);
    return dropped;
}

// Room for the points of a partial met first in a frame: a point in each
// frame the rest of the input holds, as many as frames of this one's size
// would be, and in all at most as many points as the input holds rows of
// its first frame's (a row takes 16 bytes at the least: four float32
// columns); a few when the input's size is not known. Its points then
// stay where they are as they come; room never touched takes no memory.
struct Room {
    std::int64_t bytesLeft = -1; // of the input after the frame, -1 when not known
    std::int64_t frameBytes = 0; // of the frame
    bool known = false;          // pointsLeft is set
    std::int64_t pointsLeft = 0; // of the whole room

    // The frame the next partials are met in, ending at end of an input of
    // size bytes (-1 when not known).
    void frame_of(std::int64_t start, std::int64_t end, std::int64_t size, std::size_t rows) {
        frameBytes = end - start;
        bytesLeft = size >= 0 ? size - end : -1;
        if (!known && bytesLeft >= 0 && rows > 0) {
            const auto here = static_cast<std::int64_t>(rows);
            pointsLeft = std::min(here * (bytesLeft / frameBytes + 1), here + bytesLeft / 16);
            known = true;
        }
    }
    // Once the room is spent, or where it is not known, a few points: as
    // many as the partials met so far hold on average (rowsSoFar of them in
    // partials), at most kFew, so that an analysis of many short partials
    // keeps no room it never fills.
    std::size_t for_new_partial(std::int64_t rowsSoFar, std::size_t partials) {
        constexpr std::int64_t kFew = 16, kFewest = 4;
        const std::int64_t met = static_cast<std::int64_t>(partials);
        const std::int64_t few =
            met == 0 ? kFew : std::clamp((rowsSoFar + met - 1) / met, kFewest, kFew);
        if (bytesLeft < 0 || frameBytes <= 0 || !known)
            return static_cast<std::size_t>(few);
        const std::int64_t room = std::max(few, std::min(bytesLeft / frameBytes + 1, pointsLeft));
        pointsLeft -= room;
        return static_cast<std::size_t>(room);
    }
};

// A partial made for an index met for the first time in a part of the
// input read after another, which may go on one of that part's partials.
struct FirstMet {
    std::uint32_t partial;   // in the part
    bool splitOnAbsence;     // met in the part's first frame, which the index must then hold
    unsigned part = 0;       // the latest part before that has the index, once looked up
    std::uint32_t entry = 0; // its entry + 1 there, 0 for none
};

// The taking side of a part of the input: the figures of the rows, the
// partials, and the open partials by index.
struct Taking {
    Analysis *analysis = nullptr;
    OpenPartials open;
    Room room;
    bool anyIndex = false;     // lowIndex and highIndex are set
    bool afterAnother = false; // the part is read beside one before it: firstMet is kept
    std::vector<FirstMet> firstMet;
};

// Adds the rows of one whole frame to the partials.
void take_frame(const SDIF_PartialRow *rows, std::size_t count, const FrameMark &frame,
                Taking *taking) {
    Analysis *analysis = taking->analysis;
    OpenPartials *open = &taking->open;
    const std::int64_t frameNumber = analysis->frames++;
    const bool splitOnAbsence = frame.splitOnAbsence;
    // The figures kept here while the rows go by, where the points written
    // cannot alias them.
    std::int64_t rowsSeen = analysis->rows;
    double low = analysis->lowIndex, high = analysis->highIndex;
    bool anyIndex = taking->anyIndex;
    Partials &partials = analysis->partials;
    // Rows dropped for one reason in a row are counted together: an
    // analysis may drop millions for one reason.
    const char *reason = nullptr;
    std::int64_t dropped = 0;
    const auto drop = [&](const char *why) {
        if (why != reason && dropped > 0)
            analysis->droppedRows.add(reason, dropped), dropped = 0;
        reason = why;
        dropped++;
    };
    std::uint32_t after = 0; // the entry (+ 1) of the row before
    for (std::size_t position = 0; position < count; position++) {
        const SDIF_PartialRow &row = rows[position];
        rowsSeen++;
        if (!std::isfinite(row.index)) {
            drop("with an index that is not a number");
            continue;
        }
        if (!anyIndex || row.index < low)
            low = row.index;
        if (!anyIndex || row.index > high)
            high = row.index;
        anyIndex = true;
        // The partial this row belongs to: the open one of its index, unless
        // a frame without the index came between.
        std::uint32_t found = find_open(*open, row.index, after);
        const bool continues =
            found != 0 &&
            (!splitOnAbsence || open->entries[found - 1].lastFrame >= frameNumber - 1);
        if (!continues) {
            partials.push_back({row.index, {}, {}});
            // Two more for the fades the shaping may add at its ends.
            partials.back().points.reserve(
                taking->room.for_new_partial(rowsSeen, partials.size() - 1) + 2);
            if (found == 0) {
                found = add_open(open, row.index);
                if (taking->afterAnother && (!splitOnAbsence || frameNumber == 0))
                    taking->firstMet.push_back(
                        {static_cast<std::uint32_t>(partials.size() - 1), splitOnAbsence});
            }
            open->entries[found - 1].partial = partials.size() - 1;
        }
        link_open(open, after, found);
        after = found;
        OpenPartial *entry = &open->entries[found - 1];
        entry->lastFrame = frameNumber;
        if (const char *fault = row_fault(row)) {
            drop(fault);
            continue;
        }
        partials[entry->partial].points.push_back(
            {row.time, static_cast<float>(row.frequency), static_cast<float>(row.amplitude)});
        if (analysis->withPhases)
            partials[entry->partial].phases.push_back({row.phase, row.bandwidth});
    }
    if (dropped > 0)
        analysis->droppedRows.add(reason, dropped);
    analysis->rows = rowsSeen;
    analysis->lowIndex = low;
    analysis->highIndex = high;
    taking->anyIndex = anyIndex;
}

// The reading side of a part of the input: the walk, with what it has met.
struct Reading {
    SDIF_Walk walk;
    bool chosen = false;
    std::int32_t stream = -1;
    std::int32_t lastStream = 0;
    char lastType[4] = {},
         lastTakenType[4] = {};          // the streams and types seen are noted when they change
    std::vector<std::int32_t> typesSeen; // the data types met in the stream
    std::vector<std::string> streamsSeen, frameTypes, dataTypes; // as the analysis has them
    std::int64_t sizeMismatches = 0;
    // The part's number; where the next part starts (-1 for none), and
    // whether the walk came to it. Parts from givenUpFrom on are of no use.
    unsigned number = 0;
    std::int64_t stopAt = -1;
    bool reachedStop = false;
    std::atomic<unsigned> *givenUpFrom = nullptr;
    bool withPhases = false; // the rows' phases and bandwidths are read
};

// Gives up the parts from part on.
void give_up_from(std::atomic<unsigned> *givenUpFrom, unsigned part) {
    unsigned now = givenUpFrom->load(std::memory_order_relaxed);
    while (part < now &&
           !givenUpFrom->compare_exchange_weak(now, part, std::memory_order_relaxed)) {
    }
}

// True when the walk stands at the frame where the next part starts. A
// walk that passes it (the next part started at bytes that only looked
// like a frame) reads on to the end, and the parts after are given up.
bool at_stop(Reading *r) {
    if (!SDIF_WalkEndFrame(&r->walk))
        return false; // the walk ends at the damage
    const std::int64_t at = r->walk.input->offset;
    if (at < r->stopAt)
        return false;
    r->reachedStop = at == r->stopAt;
    r->stopAt = -1;
    if (!r->reachedStop)
        give_up_from(r->givenUpFrom, r->number + 1);
    return r->reachedStop;
}

// Reads whole frames of the stream into batch until it holds enough rows;
// the last batch says so.
void read_batch(Reading *r, Batch *batch, std::size_t enough) {
    batch->rows.clear();
    batch->frames.clear();
    SDIF_Walk &walk = r->walk;
    if (r->givenUpFrom != nullptr && r->number >= r->givenUpFrom->load(std::memory_order_relaxed)) {
        batch->last = true;
        return;
    }
    while (batch->rows.size() < enough) {
        if ((r->stopAt >= 0 && at_stop(r)) || !SDIF_WalkFrame(&walk)) {
            batch->last = true;
            return;
        }
        const char *frameType = walk.frame.frameType;
        if (!SDIF_IsPartialFrame(frameType))
            continue;
        const bool newType = std::memcmp(frameType, r->lastType, 4) != 0;
        if (walk.frame.streamID != r->lastStream || newType)
            note_once(&r->streamsSeen, std::to_string(walk.frame.streamID) + " (" +
                                           SDIF_SignatureText(frameType) + ")");
        r->lastStream = walk.frame.streamID;
        std::memcpy(r->lastType, frameType, 4);
        if (!r->chosen) {
            r->stream = walk.frame.streamID;
            r->chosen = true;
        }
        if (walk.frame.streamID != r->stream)
            continue;
        if (std::memcmp(frameType, r->lastTakenType, 4) != 0) // the first too: types are printable
            note_once(&r->frameTypes, SDIF_SignatureText(frameType));
        std::memcpy(r->lastTakenType, frameType, 4);
        const std::size_t frameStart = batch->rows.size();
        std::int32_t newDataTypes[2], newTypes = 0; // met first in this frame
        while (SDIF_WalkMatrix(&walk)) {
            const std::int32_t dataType = walk.matrix.matrixDataType;
            if (!SDIF_Char4Equal(walk.matrix.matrixType, frameType) ||
                (dataType != SDIF_Float32 && dataType != SDIF_Float64) ||
                walk.matrix.columnCount < SDIF_PartialColumns)
                continue; // skipped unread
            if (!SDIF_AddPartialRows(&walk, &batch->rows, r->withPhases))
                break;
            if (std::find(r->typesSeen.begin(), r->typesSeen.end(), dataType) ==
                r->typesSeen.end()) {
                r->typesSeen.push_back(dataType);
                newDataTypes[newTypes++] = dataType;
            }
        }
        if (!walk.damage.empty()) {
            batch->rows.resize(frameStart); // the frame at fault gives nothing
            batch->last = true;
            return;
        }
        for (std::int32_t t = 0; t < newTypes; t++)
            note_once(&r->dataTypes, SDIF_DataTypeName(newDataTypes[t]));
        if (!walk.overrun.empty())
            r->sizeMismatches++;
        batch->frames.push_back({batch->rows.size(), walk.frameOffset, walk.frameEnd,
                                 !SDIF_Char4Equal(frameType, "RBEP")});
    }
}

// Adds the rows of a batch to the partials.
void take_batch(const Batch &batch, std::int64_t inputSize, Taking *taking) {
    std::size_t rowsBegin = 0;
    for (const FrameMark &frame : batch.frames) {
        const std::size_t count = frame.rowsEnd - rowsBegin;
        taking->room.frame_of(frame.offset, frame.end, inputSize, count);
        take_frame(batch.rows.data() + rowsBegin, count, frame, taking);
        rowsBegin = frame.rowsEnd;
    }
}

// A part of the input: its frames from where its walk starts to where the
// next part starts, or to the end.
struct Part {
    SDIF_Input beside; // the part's own reader of the input, but for the first part's
    Reading reading;
    Analysis analysis; // but for the first part's, the caller's
    Taking taking;
};

// Reads a part: on one thread, or, when it is the only one, its batches
// read on a thread of their own while the rows of the one before are
// taken on this one.
void read_part(Part *part, bool alone) {
    Reading &reading = part->reading;
    const std::int64_t inputSize = reading.walk.input->size;
    std::vector<Batch> batches(alone ? kBatches : 1);
    std::atomic<std::int64_t> read{0}, taken{0}; // batches
    std::atomic<bool> failed{false};             // a batch could not be read or taken
    const auto read_all = [&] {
        std::exception_ptr failure;
        for (std::int64_t b = 0;; b++) {
            wait_for_turn(taken, b - (kBatches - 1)); // its batch was taken
            Batch &batch = batches[static_cast<std::size_t>(b % kBatches)];
            run_step([&] { read_batch(&reading, &batch, kBatchRows); }, &failed, &failure);
            const bool last = batch.last || failed.load(std::memory_order_relaxed);
            batch.last = last;
            pass_turn(&read, b + 1);
            if (last)
                return raise_kept(failure);
        }
    };
    const auto take_all = [&] {
        std::exception_ptr failure;
        const HugePieces pieces; // for the points of the partials
        for (std::int64_t b = 0;; b++) {
            wait_for_turn(read, b + 1);
            const Batch &batch = batches[static_cast<std::size_t>(b % kBatches)];
            run_step([&] { take_batch(batch, inputSize, &part->taking); }, &failed, &failure);
            const bool last = batch.last;
            pass_turn(&taken, b + 1);
            if (last)
                return raise_kept(failure);
        }
    };
    if (!alone || without("beside") || !run_along(read_all, take_all)) {
        // One thread: a batch read, then taken.
        const HugePieces pieces;
        Batch &batch = batches[0];
        do {
            read_batch(&reading, &batch, alone ? kBatchRows : kPartBatchRows);
            take_batch(batch, inputSize, &part->taking);
        } while (!batch.last);
    }
}

// The stream of the first partial frame after the walk, which stands
// before the frames, met before byte limit; false when there is none.
bool first_stream(const SDIF_Walk &walk, std::int64_t limit, std::int32_t *stream) {
    SDIF_Input input;
    SDIF_Walk first;
    bool found = false;
    if (open_another(*walk.input, &input) &&
        SDIF_WalkFrom(&first, walk, &input, walk.input->offset) == SDIF_Ok) {
        while (!found && input.offset < limit && SDIF_WalkFrame(&first)) {
            found = SDIF_IsPartialFrame(first.frame.frameType);
            *stream = first.frame.streamID;
        }
    }
    SDIF_CloseInput(&input);
    return found;
}

// Starts the walk of a part on a reader of its own at the first header of
// a partial frame of stream at or after byte at, among the bytes the
// reader holds ahead, of the file that walk goes over. False when there is
// none. Bytes that only look like a frame header cost the part's work,
// nothing else: the part before must come to the frame for the part to be
// used.
bool start_near(const SDIF_Walk &walk, std::int64_t at, std::int32_t stream, Part *part) {
    SDIF_Input *input = &part->beside;
    const unsigned char *bytes;
    if (!open_another(*walk.input, input) ||
        SDIF_SkipBytes(input, static_cast<long>(at)) != SDIF_Ok)
        return false;
    const std::size_t n = SDIF_Peek(input, SDIF_InputBufferBytes, &bytes);
    const std::int64_t size = walk.input->size;
    for (std::size_t p = 0; p + SDIF_FrameHeaderBytes <= n; p++) {
        const unsigned char *header = bytes + p;
        const std::int64_t start = at + static_cast<std::int64_t>(p);
        if (SDIF_IsPartialFrame(reinterpret_cast<const char *>(header)) &&
            bytes_to_i32_be(header + 4) >= SDIF_FrameFixedBytes &&
            start + 8 + bytes_to_i32_be(header + 4) <= size &&
            bytes_to_i32_be(header + 16) == stream && bytes_to_i32_be(header + 20) >= 0)
            return SDIF_WalkFrom(&part->reading.walk, walk, input, start) == SDIF_Ok;
    }
    return false;
}

// Looks up each index that part k met first in the parts before it, once
// they are read: the latest part that has the index, and its entry there.
void look_up_first_met(Part *parts, unsigned k) {
    for (FirstMet &met : parts[k].taking.firstMet) {
        const double index = parts[k].analysis.partials[met.partial].index;
        const std::uint64_t key = key_of(index);
        for (unsigned j = k; j-- > 0;) {
            const Taking &taking = parts[j].taking;
            const Analysis &a = *taking.analysis;
            if (!taking.anyIndex || index < a.lowIndex || index > a.highIndex)
                continue; // analyses number their partials as they go: most are new
            const std::uint32_t entry = taking.open.table[place_of(taking.open, key)];
            if (entry != 0) {
                met.part = j;
                met.entry = entry;
                break;
            }
        }
    }
}

// Frees what a vector holds, the pages of a large one given back to the
// system at once: freed by another thread than the one that took them,
// they might stay with the allocator while the memory they went to grows.
template <typename T, typename A> void release(std::vector<T, A> *items) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    items->clear();
    const auto begin = reinterpret_cast<std::uintptr_t>(items->data());
    const std::uintptr_t end = begin + items->capacity() * sizeof(T);
    const std::uintptr_t first = (begin + page - 1) / page * page, last = end / page * page;
    if (last >= first + 16 * page && !without("release")) // smaller ones are not worth a call
        madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
    std::vector<T, A>().swap(*items);
}

// Adds the parts after the first, each read beside the one before, to the
// first, as one walk over them all would have read them: a partial made
// for an index first met in a part goes on the latest partial of that
// index in the parts before, where that one is open.
void join_parts(Part *parts, unsigned count, Crew *crew) {
    Reading &r = parts[0].reading;
    Analysis &to = *parts[0].taking.analysis;
    std::vector<std::int64_t> framesBefore(count, 0); // read by the parts before each
    for (unsigned k = 1; k < count; k++)
        framesBefore[k] = framesBefore[k - 1] + parts[k - 1].taking.analysis->frames;
    // The place in to.partials of each part's partials, the first's own.
    const auto none = static_cast<std::size_t>(-1);
    std::vector<std::vector<std::size_t>> places(count);
    const auto place = [&](unsigned part, std::size_t partial) {
        return part == 0 ? partial : places[part][partial];
    };
    // Each part's partials go on one of a part before or after all those;
    // then the open partials of every part are of no more use.
    std::size_t made = to.partials.size();
    for (unsigned k = 1; k < count; k++) {
        const std::size_t n = parts[k].analysis.partials.size();
        places[k].assign(n, none);
        for (const FirstMet &met : parts[k].taking.firstMet) {
            if (met.entry == 0)
                continue;
            const OpenPartial &e = parts[met.part].taking.open.entries[met.entry - 1];
            if (!met.splitOnAbsence || framesBefore[met.part] + e.lastFrame == framesBefore[k] - 1)
                places[k][met.partial] = place(met.part, e.partial);
        }
        for (std::size_t &at : places[k])
            at = at != none ? at : made++;
    }
    for (unsigned k = 0; k < count; k++) {
        OpenPartials &open = parts[k].taking.open;
        release(&open.entries);
        release(&open.keys);
        release(&open.table);
        release(&parts[k].taking.firstMet);
    }
    struct Join {
        std::size_t onto;
        Points points;
    };
    std::vector<Join> joins; // in the order of the parts
    to.partials.reserve(made);
    for (unsigned k = 1; k < count; k++) {
        Part &part = parts[k];
        Analysis &from = part.analysis;
        for (std::size_t p = 0; p < from.partials.size(); p++) {
            if (places[k][p] == to.partials.size()) // its own
                to.partials.push_back(std::move(from.partials[p]));
            else
                joins.push_back({places[k][p], std::move(from.partials[p].points)});
        }
        release(&from.partials);
        release(&places[k]);

        for (const std::string &item : part.reading.streamsSeen)
            note_once(&r.streamsSeen, item);
        for (const std::string &item : part.reading.frameTypes)
            note_once(&r.frameTypes, item);
        for (const std::string &item : part.reading.dataTypes)
            note_once(&r.dataTypes, item);
        r.sizeMismatches += part.reading.sizeMismatches;
        to.frames += from.frames;
        to.rows += from.rows;
        if (part.taking.anyIndex) {
            const bool any = parts[0].taking.anyIndex;
            to.lowIndex = any ? std::min(to.lowIndex, from.lowIndex) : from.lowIndex;
            to.highIndex = any ? std::max(to.highIndex, from.highIndex) : from.highIndex;
            parts[0].taking.anyIndex = true;
        }
        for (const auto &[reason, n] : from.droppedRows.byReason)
            to.droppedRows.add(reason, n);
    }
    // The points of each partial joined, part after part, on a few threads.
    std::stable_sort(joins.begin(), joins.end(),
                     [](const Join &a, const Join &b) { return a.onto < b.onto; });
    std::vector<std::size_t> firsts; // of each partial's joins
    for (std::size_t j = 0; j < joins.size(); j++) {
        if (j == 0 || joins[j].onto != joins[j - 1].onto)
            firsts.push_back(j);
    }
    firsts.push_back(joins.size());
    const auto join_points = [&](std::size_t g, unsigned) {
        Points &onto = to.partials[joins[firsts[g]].onto].points;
        std::size_t total = onto.size(); // room made once: growing would copy the points again
        for (std::size_t j = firsts[g]; j < firsts[g + 1]; j++)
            total += joins[j].points.size();
        onto.reserve(total);
        for (std::size_t j = firsts[g]; j < firsts[g + 1]; j++) {
            onto.insert(onto.end(), joins[j].points.begin(), joins[j].points.end());
            release(&joins[j].points);
        }
    };
    share_indices(firsts.size() - 1, count, 1, join_points, crew);
}

} // namespace

void free_partials(Partials *partials, Crew *crew) {
    // One run of partials a thread: those read by one part came from one
    // place of the allocator.
    const unsigned threads = threads_for(Pass::AtEnds, partials->size());
    const std::size_t share = (partials->size() + threads - 1) / threads;
    share_indices(
        partials->size(), threads, std::max<std::size_t>(1, share),
        [&](std::size_t p, unsigned) { Points().swap((*partials)[p].points); }, crew);
    Partials().swap(*partials);
}

std::string read_analysis(SDIF_Input *input, bool streamGiven, std::int32_t stream, bool salvage,
                          Analysis *analysis, std::int64_t inPartsFrom, Crew *crew,
                          unsigned mostParts) {
    std::array<Part, kMostParts> parts;
    Part &first = parts[0];
    SDIF_Walk &walk = first.reading.walk;
    const SdifResult header = SDIF_WalkStart(&walk, input);
    if (header != SDIF_Ok) {
        analysis->headerResult = header;
        return std::string("not a valid SDIF file: ") + SDIF_PrintableErrorText(header);
    }
    first.reading.chosen = streamGiven;
    first.reading.stream = stream;
    first.taking.analysis = analysis;
    // A large input that can be read at several places at once is read in
    // parts, each on a thread of its own, each from a frame near its share
    // of the bytes; each part's walk must come to the frame where the next
    // starts.
    unsigned count = 1;
    std::int32_t chosen = stream;
    const unsigned wanted = std::clamp(mostParts, 1u, kMostParts);
    const std::int64_t share = input->size / wanted;
    first.reading.withPhases = analysis->withPhases;
    if (input->size >= inPartsFrom && !analysis->withPhases && walk.damage.empty() &&
        !without("parts") && (streamGiven || first_stream(walk, share, &chosen))) {
        for (; count < wanted; count++) {
            Part &part = parts[count];
            const std::int64_t after = parts[count - 1].reading.walk.input->offset;
            if (!start_near(walk, std::max(share * count, after + 1), chosen, &part))
                break;
            part.reading.chosen = true;
            part.reading.stream = chosen;
            part.taking.analysis = &part.analysis;
            part.taking.afterAnother = true;
            parts[count - 1].reading.stopAt = part.beside.offset;
        }
    }
    std::atomic<unsigned> givenUpFrom{count};
    for (unsigned k = 0; k < count; k++) {
        parts[k].reading.number = k;
        parts[k].reading.givenUpFrom = &givenUpFrom;
    }
    if (count == 1) {
        read_part(&first, true);
    } else {
        // Each part, once read, looks up the indices it met first in the
        // parts before, once those are read.
        std::atomic<unsigned> next{0};
        std::array<std::atomic<std::int64_t>, kMostParts> done{};
        std::atomic<bool> failed{false}; // a part could not be read
        const auto read_parts = [&](unsigned) {
            std::exception_ptr failure;
            for (unsigned k; (k = next.fetch_add(1)) < count;) {
                run_step([&] { read_part(&parts[k], false); }, &failed, &failure);
                if (!parts[k].reading.reachedStop)
                    give_up_from(&givenUpFrom, k + 1);
                pass_turn(&done[k], 1);
                for (unsigned j = 0; j < k; j++)
                    wait_for_turn(done[j], 1);
                if (k < givenUpFrom.load(std::memory_order_relaxed))
                    run_step([&] { look_up_first_met(parts.data(), k); }, &failed, &failure);
            }
            raise_kept(failure);
        };
        share_out(count, read_parts, crew);
    }
    unsigned used = 1; // the parts before one that did not come to its end
    while (used < count && parts[used - 1].reading.reachedStop)
        used++;
    join_parts(parts.data(), used, crew);
    if (used > 1) // the first part may end before the first frame of the stream
        first.reading.stream = chosen;
    for (Part &part : parts)
        SDIF_CloseInput(&part.beside);
    analysis->streamsSeen = joined(first.reading.streamsSeen);
    analysis->frameType = joined(first.reading.frameTypes);
    analysis->dataTypes = joined(first.reading.dataTypes);
    analysis->sizeMismatches = first.reading.sizeMismatches;
    stream = first.reading.stream;
    const SDIF_Walk &ended = parts[used - 1].reading.walk;
    analysis->junkOffset = ended.junkOffset;
    if (ended.junkOffset >= 0)
        analysis->inputSize = input->size;
    if (!ended.damage.empty()) {
        char where[96];
        std::snprintf(where, sizeof where, "damaged in the frame at byte %lld: ",
                      static_cast<long long>(ended.frameOffset));
        analysis->damagedFrame = ended.frameOffset;
        if (!salvage)
            return where + ended.damage + " (--salvage converts the frames before it)";
        analysis->damage = where + ended.damage;
        analysis->inputSize = input->size;
    }
    analysis->stream = stream;
    if (analysis->frames == 0) {
        if (streamGiven && !analysis->streamsSeen.empty())
            return "no partial frames in stream " + std::to_string(stream) +
                   "; the streams of partial frames: " + analysis->streamsSeen;
        return "no partial frames (1TRC, 1HRM or RBEP) in this file";
    }
    // Each partial's points put in order, and the times they span, on a few
    // threads: the points of thousands of partials stand apart in memory.
    struct Span {
        std::int64_t dropped = 0;
        double first = INFINITY, last = -INFINITY;
    };
    std::array<OwnLine<Span>, kPassThreads> spans{};
    for_each_partial(
        &analysis->partials, Pass::OverPoints,
        [&](Partial &partial, unsigned worker) {
            Span &span = spans[worker].value;
            span.dropped += order_points(&partial);
            if (partial.points.empty())
                return;
            span.first = std::min(span.first, partial.points.front().time);
            span.last = std::max(span.last, partial.points.back().time);
        },
        crew);
    Span all;
    for (const auto &[span] : spans) {
        all.dropped += span.dropped;
        all.first = std::min(all.first, span.first);
        all.last = std::max(all.last, span.last);
    }
    if (all.dropped > 0)
        analysis->droppedRows.add("the time of a later row of its partial", all.dropped);
    if (all.first <= all.last) { // a partial has points
        analysis->firstTime = all.first;
        analysis->lastTime = all.last;
    }
    return "";
}

} // namespace prepare
