// The partial table: for each track index 1 to MAX_PARTIALS, nothing or a
// PartialRecord with the track's breakpoints in file order and its running
// statistics. Track indices are used directly as table positions.
#pragma once

#include <cstdint>

#include "breakpoint_format.h"

// Entry 0 stays empty: track indices below 1 are refused.
inline constexpr int TABLE_SLOTS = MAX_PARTIALS + 1;

// Breakpoints per storage block: a partial's breakpoints are kept in blocks
// of this many, chained in file order, instead of one heap block each.
inline constexpr int BLOCK_POINTS = 256;

// One point of one partial's track.
struct Breakpoint {
    float amp;
    float freq;
    float time; // the frame's time in seconds, in single precision
};

struct BreakpointBlock {
    BreakpointBlock *next; // the partial's next block; null at the end
    int used;              // breakpoints filled, 1 to BLOCK_POINTS
    Breakpoint points[BLOCK_POINTS];
};

struct PartialRecord {
    std::int32_t count; // breakpoints in the list
    float maxAmp;
    float maxFreq;
    float minFreq;
    BreakpointBlock *head; // first block of the list
};

// partials[k] is the record of track k; tails[k] the last block of its list.
// Track k is present exactly when tails[k] is non-null.
struct PartialTable {
    PartialRecord **partials = nullptr;
    BreakpointBlock **tails = nullptr;
};

// Allocates both tables with every entry null. Returns true, or false when
// memory is exhausted; then nothing stays allocated.
bool new_partial_table(PartialTable *table);

// Returns a new record with every field zero or null, or null when memory is
// exhausted.
PartialRecord *new_partial_record();

// Appends a breakpoint to track k when its last block has room for it, and
// updates its statistics. Returns false when the track is not present or its
// last block is full.
inline bool append_to_last_block(PartialTable *table, int k, float amp, float freq, float time) {
    BreakpointBlock *tail = table->tails[k];
    if (tail == nullptr || tail->used == BLOCK_POINTS)
        return false;
    tail->points[tail->used++] = {amp, freq, time};
    PartialRecord *record = table->partials[k];
    // Each statistic takes the new value unless the old one is greater
    // (minFreq: only when the old one is greater), so a NaN compares as not
    // greater.
    if (!(record->maxAmp > amp))
        record->maxAmp = amp;
    if (!(record->maxFreq > freq))
        record->maxFreq = freq;
    if (record->minFreq > freq)
        record->minFreq = freq;
    record->count++;
    return true;
}

// Appends a breakpoint to track k in a new block, creating the track when it
// is not present. Returns false when memory is exhausted.
bool append_in_new_block(PartialTable *table, int k, float amp, float freq, float time);

// Appends a breakpoint to track k, creating the track when it is not present,
// and updates its statistics. Returns false when memory is exhausted.
inline bool append_breakpoint(PartialTable *table, int k, float amp, float freq, float time) {
    return append_to_last_block(table, k, amp, freq, time) ||
           append_in_new_block(table, k, amp, freq, time);
}

// Releases every record and block, then both tables; leaves the table empty.
// Safe on a table that was never allocated or is partly filled.
void release_partial_table(PartialTable *table);
