// The partial table and its records.
#include "partial_table.h"

#include <sys/mman.h>

#include <cstdlib>

namespace trackmill {

namespace {

// Grows the partial table one block at a time and frees it whole. Blocks are carved from large
// chunks linked newest first, and each record chains its own blocks from head to tail.
// new_partial_table must succeed before any append, since appends index the records directly.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Rounded up to 16 so that successive blocks stay aligned: with 8-byte pointers, 8 + 256 * 6 =
// 1544 bytes become 1552.
constexpr std::size_t kBlockBytes = (sizeof(BreakpointBlock) + 15) / 16 * 16;

// A new block from the table's chunks, a new chunk when the last is full.
BreakpointBlock *new_breakpoint_block(PartialTable *table) {
    BlockChunk *chunk = table->chunks;
    if (chunk == nullptr || chunk->used + kBlockBytes > BLOCK_CHUNK_BYTES) {
        void *memory = std::aligned_alloc(kHugePage, BLOCK_CHUNK_BYTES);
        if (memory == nullptr)
            return nullptr;
        // Hints both: no matter if refused.
        if (++table->chunkCount <= HUGE_PAGE_CHUNKS)
            madvise(memory, BLOCK_CHUNK_BYTES, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        else
            madvise(memory, BLOCK_CHUNK_BYTES, MADV_POPULATE_WRITE);
#endif
        chunk = static_cast<BlockChunk *>(memory);
        chunk->next = table->chunks;
        chunk->used = (sizeof(BlockChunk) + 15) / 16 * 16;
        table->chunks = chunk;
    }
    auto *block =
        reinterpret_cast<BreakpointBlock *>(reinterpret_cast<unsigned char *>(chunk) + chunk->used);
    chunk->used += kBlockBytes;
    block->next = nullptr;
    return block;
}

} // namespace

bool new_partial_table(PartialTable *table) {
    // Zeroed memory leaves each tail null, which marks the track absent.
    table->partials = static_cast<PartialRecord *>(std::calloc(TABLE_SLOTS, sizeof(PartialRecord)));
    table->outOfMemory = table->partials == nullptr;
    return !table->outOfMemory;
}

// Call only after append_to_last_block has refused: points_in_block counts any block before the
// tail as full.
bool append_in_new_block(PartialTable *table, int k, float amp, float freq, FrameTime time) {
    BreakpointBlock *block = new_breakpoint_block(table);
    if (block == nullptr) {
        table->outOfMemory = true;
        return false;
    }
    PartialRecord *record = &table->partials[k];
    if (record->tail != nullptr) {
        record->tail->next = block;
        record->tail = block;
        // Zero reopens the tail, so the append below stores at points[0] and cannot refuse.
        record->lastUsed = 0;
        return append_to_last_block(table, k, amp, freq, time);
    }
    store_breakpoint(&block->points[0], record, table->ampFactor, amp, freq, time);
    record->head = block;
    record->tail = block;
    record->lastUsed = 1;
    // Set outright, since a comparison would leave minFreq at its zeroed 0 for positive
    // frequencies.
    record->maxAmp = amp;
    record->minFreq = freq;
    record->maxFreq = freq;
    record->count = 1;
    return true;
}

void release_partial_table(PartialTable *table) {
    while (table->chunks != nullptr) {
        // Read before the free, because the link lies inside the chunk.
        BlockChunk *next = table->chunks->next;
        std::free(table->chunks);
        table->chunks = next;
    }
    std::free(table->partials);
    table->partials = nullptr;
    table->chunkCount = 0;
}

} // namespace trackmill
