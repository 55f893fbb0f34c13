// The partial table: for each track index 1 to MAX_PARTIALS, nothing or a
// PartialRecord with the track's breakpoints in file order and its running
// statistics. Track indices are used directly as table positions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "breakpoint_format.h"

namespace trackmill {

// Entry 0 stays empty: track indices below 1 are refused.
inline constexpr int TABLE_SLOTS = MAX_PARTIALS + 1;

// Breakpoints per storage block: a partial's breakpoints are kept in blocks
// of this many, chained in file order, instead of one heap block each.
inline constexpr int BLOCK_POINTS = 256;

// One point of one partial's track, as the breakpoint file holds it: each
// value already converted by breakpoint_value, so that a breakpoint takes 6
// bytes and writing it is a copy.
struct Breakpoint {
    std::int16_t time; // the frame's time in milliseconds
    std::int16_t amp;  // the amplitude times the run's amplitude factor
    std::int16_t freq; // Hz
};

// Every block but a partial's last holds BLOCK_POINTS breakpoints; the last
// holds its record's lastUsed.
struct BreakpointBlock {
    BreakpointBlock *next; // the partial's next block; null at the end
    Breakpoint points[BLOCK_POINTS];
};

// The records lie side by side, indexed by track, so that a frame's rows,
// in ascending tracks as analyses write them, walk through them in order,
// each finding in its record the block its breakpoint goes to. The
// statistics are of the values as read, for the summary.
struct PartialRecord {
    BreakpointBlock *tail; // last block of the list; null: the track is absent
    std::int32_t lastUsed; // breakpoints in the last block, 1 to BLOCK_POINTS
    std::int32_t count;    // breakpoints in the list
    float maxAmp;
    float maxFreq;
    float minFreq;
    std::int32_t clipped;    // values of its file tracks saturated to 16 bits
    std::int32_t beforeZero; // times of its file tracks below 0 ms, written as 0
    BreakpointBlock *head;   // first block of the list
};

// The breakpoints that block, one of record's, holds.
inline int points_in_block(const PartialRecord &record, const BreakpointBlock *block) {
    return block == record.tail ? record.lastUsed : BLOCK_POINTS;
}

// Blocks are carved from chunks of BLOCK_CHUNK_BYTES. The first
// HUGE_PAGE_CHUNKS of them (32 MiB, some 5 million breakpoints) are asked for
// huge pages, which spare a typical analysis nearly all the page faults of
// filling its table; beyond, fresh huge pages were measured to cost more than
// the faults they save, and to vary more from run to run, so the pages of
// each later chunk are made at once, in one call, rather than one fault a
// page (at 16 times a typical analysis: 72,000 faults fewer, 8 % less time).
inline constexpr std::size_t BLOCK_CHUNK_BYTES = std::size_t{4} << 20;
inline constexpr int HUGE_PAGE_CHUNKS = 8;

struct BlockChunk {
    BlockChunk *next; // the chunk filled before
    std::size_t used; // bytes carved, this header included
};

// partials[k] is the record of track k, present when its tail is non-null.
struct PartialTable {
    PartialRecord *partials = nullptr; // TABLE_SLOTS records
    double ampFactor = FULL_SCALE;     // of the run, by amplitude_factor
    BlockChunk *chunks = nullptr;      // the one being carved first
    int chunkCount = 0;                // chunks allocated
    bool outOfMemory = false;          // an allocation for it failed
};

// The factor by which amplitudes are written: FULL_SCALE, or FULL_SCALE times the -s
// factor rounded to single precision.
inline double amplitude_factor(float scaleFactor, bool scaleGiven) {
    if (!scaleGiven)
        return FULL_SCALE;
    return static_cast<float>(double{scaleFactor} * FULL_SCALE);
}

// A frame's time for append_breakpoint: its milliseconds and whether they
// were clipped (0 or 1).
struct FrameTime {
    std::int16_t milliseconds;
    std::int32_t clipped;
};

// A frame's time as its breakpoints hold it: its time in single precision,
// in milliseconds. A time below 0 ms is written as 0, since the synthesizer
// reads -1 and -2 as track marks and plays no time before 0; *beforeZero
// says so, and it is never counted as clipped.
inline FrameTime frame_milliseconds(float time, bool *beforeZero) {
    const double product = double{time} * 1000.0;
    *beforeZero = product <= -1.0;
    if (*beforeZero)
        return {0, 0};
    FrameTime converted{0, 0};
    converted.milliseconds = breakpoint_value(product, &converted.clipped);
    return converted;
}

// Allocates the records, every track absent. Returns true, or false when
// memory is exhausted.
bool new_partial_table(PartialTable *table);

// Stores a breakpoint in its block, converted, counting what was clipped:
// the time twice, since both tracks of the partial hold it.
inline void store_breakpoint(Breakpoint *point, PartialRecord *record, double ampFactor, float amp,
                             float freq, FrameTime time) {
    std::int32_t clipped = record->clipped + 2 * time.clipped;
    *point = {time.milliseconds, breakpoint_value(amp * ampFactor, &clipped),
              breakpoint_value(double{freq}, &clipped)};
    record->clipped = clipped;
}

// Appends a breakpoint to track k when its last block has room for it, and
// updates its statistics. Returns false when the track is not present or its
// last block is full.
inline bool append_to_last_block(PartialTable *table, int k, float amp, float freq,
                                 FrameTime time) {
    PartialRecord *record = &table->partials[k];
    if (record->tail == nullptr || record->lastUsed == BLOCK_POINTS)
        return false;
    store_breakpoint(&record->tail->points[record->lastUsed++], record, table->ampFactor, amp, freq,
                     time);
    // Each statistic takes the new value unless the old one is greater
    // (minFreq: only when the old one is greater), so a NaN compares as not
    // greater. Written as selections, these are single instructions.
    record->maxAmp = record->maxAmp > amp ? record->maxAmp : amp;
    record->maxFreq = record->maxFreq > freq ? record->maxFreq : freq;
    record->minFreq = record->minFreq > freq ? freq : record->minFreq;
    record->count++;
    return true;
}

// Appends a breakpoint to track k in a new block, creating the track when it
// is not present. Returns false when memory is exhausted.
bool append_in_new_block(PartialTable *table, int k, float amp, float freq, FrameTime time);

// Appends a breakpoint to track k, creating the track when it is not present,
// and updates its statistics. Returns false when memory is exhausted.
inline bool append_breakpoint(PartialTable *table, int k, float amp, float freq, FrameTime time) {
    return append_to_last_block(table, k, amp, freq, time) ||
           append_in_new_block(table, k, amp, freq, time);
}

// Releases every chunk of blocks and the records; leaves the table empty.
// Safe on a table that was never allocated or is partly filled.
void release_partial_table(PartialTable *table);

} // namespace trackmill
