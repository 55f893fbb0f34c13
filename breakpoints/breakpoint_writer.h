// Writing breakpoint files: values gathered in blocks of 1 MiB, each block
// written with one call, to a file, to memory, or nowhere (a run that only
// counts). A writer is made with std::make_unique_for_overwrite, so that a
// block is only touched as far as it is filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "breakpoint_format.h"

inline constexpr std::size_t WRITE_BLOCK_BYTES = 1 << 20;

struct BreakpointWriter {
    std::FILE *output = nullptr;                  // where full blocks go,
    std::vector<unsigned char> *memory = nullptr; // and where they are appended
    std::int32_t clipped = 0;                     // values saturated so far
    std::int32_t beforeZero = 0;                  // times below 0 ms written as 0 so far
    std::size_t used = 0;
    unsigned char block[WRITE_BLOCK_BYTES];
};

// Hands on what the block holds and empties it. Returns false when the
// output takes less.
bool flush_breakpoints(BreakpointWriter *writer);

// Makes room in the block for bytes more (at most WRITE_BLOCK_BYTES).
// Returns false when a write fails.
inline bool reserve_breakpoints(BreakpointWriter *writer, std::size_t bytes) {
    return writer->used + bytes <= WRITE_BLOCK_BYTES || flush_breakpoints(writer);
}

// Adds one value. Returns false when a write fails.
inline bool put_breakpoint_value(BreakpointWriter *writer, std::int16_t value) {
    if (!reserve_breakpoints(writer, 2))
        return false;
    store_breakpoint_value(writer->block + writer->used, value);
    writer->used += 2;
    return true;
}
