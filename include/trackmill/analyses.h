// SDIF analyses: the partials of one as trackmill-prepare reads them, and
// partials written as an analysis that reads back to the same values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trackmill/failure.h"
#include "trackmill/source.h"

namespace trackmill {

struct PartialRow {
    double time;                                   // seconds
    double frequency, amplitude, phase, bandwidth; // Hz, linear, radians; 0 where none
};

struct AnalysisPartial {
    double index;                 // in the file
    std::vector<PartialRow> rows; // by time, one per time
};

struct Analysis {
    std::vector<AnalysisPartial> partials;
    std::string frameType; // of the stream read: 1TRC, 1HRM or RBEP
    std::int32_t stream = 0;
};

// The partials of the first stream of partial frames, or of stream: a
// partial of 1TRC or 1HRM frames ends where a frame lacks its index.
bool read_sdif(const Source &source, std::optional<std::int32_t> stream, Analysis *analysis,
               Failure *failure);

// The partials as frames of frameType ("RBEP": any times; "1TRC": for
// partials that share their frames' times), into *bytes. Returns false
// with the failure (BadOption) where they would not read back as they are.
bool write_sdif(const std::vector<AnalysisPartial> &partials, const std::string &frameType,
                std::vector<unsigned char> *bytes, Failure *failure);

// Writes bytes as the file path, whole or not at all (through a temporary
// file renamed once they are written).
bool write_file(const std::string &path, std::string_view bytes, Failure *failure);

} // namespace trackmill
