// The partial table and its records.
#include "partial_table.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kBlockBytes = (sizeof(BreakpointBlock) + 15) / 16 * 16;

// A new block from the table's chunks, a new chunk when the last is full.
BreakpointBlock *new_breakpoint_block(PartialTable *table) {
    BlockChunk *chunk = table->chunks;
    if (chunk == nullptr || chunk->used + kBlockBytes > BLOCK_CHUNK_BYTES) {
        void *memory = std::aligned_alloc(kHugePage, BLOCK_CHUNK_BYTES);
        if (memory == nullptr)
            return nullptr;
        madvise(memory, BLOCK_CHUNK_BYTES, MADV_HUGEPAGE); // a hint: no matter if refused
        chunk = static_cast<BlockChunk *>(memory);
        chunk->next = table->chunks;
        chunk->used = (sizeof(BlockChunk) + 15) / 16 * 16;
        table->chunks = chunk;
    }
    auto *block = reinterpret_cast<BreakpointBlock *>(reinterpret_cast<unsigned char *>(chunk) +
                                                       chunk->used);
    chunk->used += kBlockBytes;
    block->next = nullptr;
    block->used = 0;
    return block;
}

} // namespace

bool new_partial_table(PartialTable *table) {
    table->tails =
        static_cast<BreakpointBlock **>(std::calloc(TABLE_SLOTS, sizeof(BreakpointBlock *)));
    if (table->tails == nullptr)
        return false;
    table->partials =
        static_cast<PartialRecord **>(std::calloc(TABLE_SLOTS, sizeof(PartialRecord *)));
    if (table->partials == nullptr) {
        std::free(table->tails);
        table->tails = nullptr;
        return false;
    }
    return true;
}

PartialRecord *new_partial_record() {
    return static_cast<PartialRecord *>(std::calloc(1, sizeof(PartialRecord)));
}

bool append_in_new_block(PartialTable *table, int k, float amp, float freq, FrameTime time) {
    BreakpointBlock *block = new_breakpoint_block(table);
    if (block == nullptr)
        return false;
    BreakpointBlock *tail = table->tails[k];
    if (tail != nullptr) {
        tail->next = block;
        table->tails[k] = block;
        return append_to_last_block(table, k, amp, freq, time);
    }
    PartialRecord *record = new_partial_record();
    if (record == nullptr)
        return false; // the block stays in its chunk, released with the table
    store_breakpoint(&block->points[0], record, table->ampFactor, amp, freq, time);
    block->used = 1;
    record->head = block;
    record->maxAmp = amp;
    record->minFreq = freq;
    record->maxFreq = freq;
    record->count = 1;
    table->tails[k] = block;
    table->partials[k] = record;
    return true;
}

void release_partial_table(PartialTable *table) {
    if (table->partials != nullptr && table->tails != nullptr) {
        for (int k = 0; k < TABLE_SLOTS; k++) {
            if (table->tails[k] != nullptr)
                std::free(table->partials[k]);
        }
    }
    while (table->chunks != nullptr) {
        BlockChunk *next = table->chunks->next;
        std::free(table->chunks);
        table->chunks = next;
    }
    std::free(table->tails);
    std::free(table->partials);
    table->tails = nullptr;
    table->partials = nullptr;
}
