// The partial table and its records.
#include "partial_table.h"

#include <cstdlib>

namespace {

BreakpointBlock *new_breakpoint_block() {
    auto *block = static_cast<BreakpointBlock *>(std::malloc(sizeof(BreakpointBlock)));
    if (block != nullptr) {
        block->next = nullptr;
        block->used = 0;
    }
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
    BreakpointBlock *block = new_breakpoint_block();
    if (block == nullptr)
        return false;
    BreakpointBlock *tail = table->tails[k];
    if (tail != nullptr) {
        tail->next = block;
        table->tails[k] = block;
        return append_to_last_block(table, k, amp, freq, time);
    }
    PartialRecord *record = new_partial_record();
    if (record == nullptr) {
        std::free(block);
        return false;
    }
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
            if (table->tails[k] == nullptr)
                continue;
            BreakpointBlock *block = table->partials[k]->head;
            std::free(table->partials[k]);
            while (block != nullptr) {
                BreakpointBlock *next = block->next;
                std::free(block);
                block = next;
            }
        }
    }
    std::free(table->tails);
    std::free(table->partials);
    table->tails = nullptr;
    table->partials = nullptr;
}
