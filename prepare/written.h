// Writing the prepared analysis: an SDIF 3 file of one stream of 1TRC
// frames, each with one float32 matrix of rows (slot, frequency, amplitude,
// phase 0) in slot order, one frame per distinct time of the points (per
// millisecond on the grid), after
// a 1NVT frame that says where the file comes from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "analysis.h"
#include "sdif_write.h"

namespace prepare {

struct Written {
    std::int64_t frames = 0, rows = 0;
    double firstTime = 0, lastTime = 0;
    float largestAmplitude = 0;
};

// The stream of the 1TRC frames, and of the 1NVT frame.
inline constexpr std::int32_t PREPARED_STREAM = 1;

// Writes the placed partials and the table to out; on the grid, each
// frame at the time trackmill stores as its millisecond. With writeBehind,
// out is a file whose bytes are started out to the disk piece by piece
// (write_out_behind). The pieces are formatted on a few threads, those of
// crew when given. Returns false when a write fails, with its errno in
// *error (0 when it gave none).
bool write_prepared(std::FILE *out, const Partials &partials, int slots, bool grid,
                    const SDIF_NameValues &table, bool writeBehind, Written *written, int *error,
                    Crew *crew = nullptr);

} // namespace prepare
