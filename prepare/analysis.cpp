// Reading the analysis.
//
// A partial is the sequence of rows with one index in the stream read. In
// 1TRC and 1HRM streams an index absent from a frame ends its partial (the
// format's convention; analysis programs reuse indices), so a row after
// such a gap starts another; RBEP rows carry their own times, and absence
// splits nothing there. A frame in which an index has a row counts as
// holding it even when the row is dropped.
#include "analysis.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "breakpoint_format.h"
#include "constant_text.h"
#include "parallel.h"
#include "sdif.h"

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

void note_once(std::string *list, const std::string &item) {
    if (list->find(item) == std::string::npos)
        *list += (list->empty() ? "" : ", ") + item;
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
    std::vector<OpenPartial> entries;
    std::vector<std::uint64_t> keys;  // the index of each entry, as bits
    std::vector<std::uint32_t> table; // entry + 1 by hash, 0 when free; a power of two long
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
    std::size_t at = static_cast<std::size_t>((key ^ (key >> 29)) * 0x9E3779B97F4A7C15u >> 20) & mask;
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

// The rows of whole frames, read on one thread and taken into partials on
// another. A frame in which damage is found gives nothing.
struct FrameMark {
    std::size_t rowsEnd;                    // in the batch
    std::int64_t offset, end;               // in the input
    bool splitOnAbsence;                    // not RBEP
    std::int32_t newDataTypes[2], newTypes; // met first in this frame
};
struct Batch {
    std::vector<SDIF_PartialRow> rows;
    std::vector<FrameMark> frames;
    bool last = false; // nothing follows it
};

constexpr std::size_t kBatchRows = 1 << 14; // the least a batch holds, but the last
constexpr std::int64_t kBatches = 2;        // read and taken in turn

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

// Points in time order, one per time: the later row in the file is kept.
void order_points(Partial *partial, Counts *dropped) {
    std::vector<Point> &points = partial->points;
    const auto notBefore = [](const Point &a, const Point &b) { return !(a.time < b.time); };
    if (std::adjacent_find(points.begin(), points.end(), notBefore) == points.end())
        return; // in order, one per time: as analyses write them
    const auto earlier = [](const Point &a, const Point &b) { return a.time < b.time; };
    if (!std::is_sorted(points.begin(), points.end(), earlier))
        std::stable_sort(points.begin(), points.end(), earlier);
    std::size_t kept = 0;
    for (const Point &point : points) {
        if (kept > 0 && points[kept - 1].time == point.time) {
            points[kept - 1] = point;
            dropped->add("the time of a later row of its partial");
        } else {
            points[kept++] = point;
        }
    }
    points.resize(kept);
}

// Room for the points of a partial met first in a frame: a point in each
// frame the rest of the input holds, as many as frames of this one's size
// would be, and in all at most as many points as the input holds rows of
// its first frame's (a row takes 16 bytes at the least: four float32
// columns); a few when the input's size is not known. Its points then
// stay where they are as they come; room never touched takes no memory.
struct Room {
    std::int64_t bytesLeft = -1;  // of the input after the frame, -1 when not known
    std::int64_t frameBytes = 0;  // of the frame
    bool known = false;           // pointsLeft is set
    std::int64_t pointsLeft = 0;  // of the whole room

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
    std::size_t for_new_partial() {
        constexpr std::int64_t kFew = 16;
        if (bytesLeft < 0 || frameBytes <= 0 || !known)
            return kFew;
        const std::int64_t room = std::max(kFew, std::min(bytesLeft / frameBytes + 1, pointsLeft));
        pointsLeft -= room;
        return static_cast<std::size_t>(room);
    }
};

// Adds the rows of one whole frame to the partials.
void take_frame(const SDIF_PartialRow *rows, std::size_t count, const FrameMark &frame,
                std::int64_t frameNumber, OpenPartials *open, Room *room, Analysis *analysis) {
    analysis->frames++;
    for (std::int32_t t = 0; t < frame.newTypes; t++)
        note_once(&analysis->dataTypes, SDIF_DataTypeName(frame.newDataTypes[t]));
    const bool splitOnAbsence = frame.splitOnAbsence;
    // The figures kept here while the rows go by, where the points written
    // cannot alias them.
    std::int64_t rowsSeen = analysis->rows;
    double low = analysis->lowIndex, high = analysis->highIndex;
    std::vector<Partial> &partials = analysis->partials;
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
        if (rowsSeen == 1 || row.index < low)
            low = row.index;
        if (rowsSeen == 1 || row.index > high)
            high = row.index;
        // The partial this row belongs to: the open one of its index, unless
        // a frame without the index came between.
        std::uint32_t found = find_open(*open, row.index, after);
        const bool continues =
            found != 0 &&
            (!splitOnAbsence || open->entries[found - 1].lastFrame >= frameNumber - 1);
        if (!continues) {
            partials.push_back({row.index, {}});
            partials.back().points.reserve(room->for_new_partial());
            if (found == 0)
                found = add_open(open, row.index);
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
    }
    if (dropped > 0)
        analysis->droppedRows.add(reason, dropped);
    analysis->rows = rowsSeen;
    analysis->lowIndex = low;
    analysis->highIndex = high;
}

// The reading side: the walk, with what it has met.
struct Reading {
    SDIF_Walk walk;
    bool chosen;
    std::int32_t stream;
    std::int32_t lastStream = 0;
    char lastType[4] = {}, lastTakenType[4] = {}; // the streams and types seen are noted when they change
    std::vector<std::int32_t> typesSeen;         // the data types met in the stream
    std::int64_t framesRead = 0;
};

// Reads whole frames of the stream into batch until it holds enough rows;
// the last batch says so. The names of streams, types and size mismatches
// go to the analysis, which only this side writes them to.
void read_batch(Reading *r, Batch *batch, Analysis *analysis) {
    batch->rows.clear();
    batch->frames.clear();
    SDIF_Walk &walk = r->walk;
    while (batch->rows.size() < kBatchRows) {
        if (!SDIF_WalkFrame(&walk)) {
            batch->last = true;
            return;
        }
        const char *frameType = walk.frame.frameType;
        if (!SDIF_IsPartialFrame(frameType))
            continue;
        const bool newType = std::memcmp(frameType, r->lastType, 4) != 0;
        if (walk.frame.streamID != r->lastStream || newType)
            note_once(&analysis->streamsSeen, std::to_string(walk.frame.streamID) + " (" +
                                                  SDIF_SignatureText(frameType) + ")");
        r->lastStream = walk.frame.streamID;
        std::memcpy(r->lastType, frameType, 4);
        if (!r->chosen) {
            r->stream = walk.frame.streamID;
            r->chosen = true;
        }
        if (walk.frame.streamID != r->stream)
            continue;
        if (r->framesRead == 0 || std::memcmp(frameType, r->lastTakenType, 4) != 0)
            note_once(&analysis->frameType, SDIF_SignatureText(frameType));
        std::memcpy(r->lastTakenType, frameType, 4);
        const std::size_t frameStart = batch->rows.size();
        FrameMark mark{0, 0, 0, !SDIF_Char4Equal(frameType, "RBEP"), {}, 0};
        while (SDIF_WalkMatrix(&walk)) {
            const std::int32_t dataType = walk.matrix.matrixDataType;
            if (!SDIF_Char4Equal(walk.matrix.matrixType, frameType) ||
                (dataType != SDIF_Float32 && dataType != SDIF_Float64) ||
                walk.matrix.columnCount < SDIF_PartialColumns)
                continue; // skipped unread
            if (!SDIF_AddPartialRows(&walk, &batch->rows))
                break;
            if (std::find(r->typesSeen.begin(), r->typesSeen.end(), dataType) ==
                r->typesSeen.end()) {
                r->typesSeen.push_back(dataType);
                mark.newDataTypes[mark.newTypes++] = dataType;
            }
        }
        if (!walk.damage.empty()) {
            batch->rows.resize(frameStart); // the frame at fault gives nothing
            batch->last = true;
            return;
        }
        if (!walk.overrun.empty())
            analysis->sizeMismatches++;
        r->framesRead++;
        mark.rowsEnd = batch->rows.size();
        mark.offset = walk.frameOffset;
        mark.end = walk.frameEnd;
        batch->frames.push_back(mark);
    }
}

} // namespace

std::string read_analysis(SDIF_Input *input, bool streamGiven, std::int32_t stream, bool salvage,
                          Analysis *analysis) {
    Reading reading;
    SDIF_Walk &walk = reading.walk;
    const SdifResult header = SDIF_WalkStart(&walk, input);
    if (header != SDIF_Ok)
        return std::string("not a valid SDIF file: ") + SDIF_PrintableErrorText(header);
    reading.chosen = streamGiven;
    reading.stream = stream;
    OpenPartials open; // by index: the partial and the last frame holding it
    Room room;
    const auto take_batch = [&](const Batch &batch) {
        std::size_t rowsBegin = 0;
        for (const FrameMark &frame : batch.frames) {
            const std::size_t count = frame.rowsEnd - rowsBegin;
            room.frame_of(frame.offset, frame.end, input->size, count);
            take_frame(batch.rows.data() + rowsBegin, count, frame, analysis->frames, &open, &room,
                       analysis);
            rowsBegin = frame.rowsEnd;
        }
    };
    // Batches are read on a thread of their own while the rows of the one
    // before are taken here.
    std::vector<Batch> batches(kBatches);
    std::atomic<std::int64_t> read{0}, taken{0}; // batches
    const auto read_all = [&] {
        for (std::int64_t b = 0;; b++) {
            wait_for_turn(taken, b - (kBatches - 1)); // its batch was taken
            read_batch(&reading, &batches[static_cast<std::size_t>(b % kBatches)], analysis);
            const bool last = batches[static_cast<std::size_t>(b % kBatches)].last;
            pass_turn(&read, b + 1);
            if (last)
                return;
        }
    };
    const auto take_all = [&] {
        for (std::int64_t b = 0;; b++) {
            wait_for_turn(read, b + 1);
            take_batch(batches[static_cast<std::size_t>(b % kBatches)]);
            const bool last = batches[static_cast<std::size_t>(b % kBatches)].last;
            pass_turn(&taken, b + 1);
            if (last)
                return;
        }
    };
    if (!run_along(read_all, take_all)) {
        // One thread: a batch read, then taken.
        Batch &batch = batches[0];
        do {
            read_batch(&reading, &batch, analysis);
            take_batch(batch);
        } while (!batch.last);
    }
    stream = reading.stream;
    if (!walk.damage.empty()) {
        char where[96];
        std::snprintf(where, sizeof where, "damaged in the frame at byte %lld: ",
                      static_cast<long long>(walk.frameOffset));
        if (!salvage)
            return where + walk.damage + " (--salvage converts the frames before it)";
        analysis->damage = where + walk.damage;
    }
    analysis->stream = stream;
    if (analysis->frames == 0) {
        if (streamGiven && !analysis->streamsSeen.empty())
            return "no partial frames in stream " + std::to_string(stream) +
                   "; the streams of partial frames: " + analysis->streamsSeen;
        return "no partial frames (1TRC, 1HRM or RBEP) in this file";
    }
    bool anyPoint = false;
    for (Partial &partial : analysis->partials) {
        order_points(&partial, &analysis->droppedRows);
        if (partial.points.empty())
            continue;
        analysis->firstTime = anyPoint ? std::min(analysis->firstTime, partial.points.front().time)
                                       : partial.points.front().time;
        analysis->lastTime = anyPoint ? std::max(analysis->lastTime, partial.points.back().time)
                                      : partial.points.back().time;
        anyPoint = true;
    }
    return "";
}

} // namespace prepare
