// The census of an SDIF file as trackmill-inspect takes it: its streams,
// what trackmill would do with it, advice where a cause has a remedy, and
// where it is damaged.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "trackmill/failure.h"
#include "trackmill/source.h"

namespace trackmill {

struct CensusStream {
    std::string type;
    std::int32_t stream = 0;
    bool partial = false; // 1TRC, 1HRM or RBEP
    std::int64_t frames = 0;
    bool timed = false;                 // the frames have times
    double firstTime = 0, lastTime = 0; // of the frames
    std::int64_t rows = 0;              // of partial frames
    bool indexed = false;               // the rows have indices
    double lowIndex = 0, highIndex = 0;
};

struct CensusVerdict {
    int status = 0;                                             // trackmill's exit status
    std::string message;                                        // of a failure or an early end
    std::vector<std::pair<std::int64_t, std::string>> warnings; // count, first text
    bool converted = false;    // a breakpoint file would be written
    std::int32_t partials = 0; // in it
};

struct CensusAdvice {
    std::string kind; // e.g. "numbered_from_zero", "loud_amplitudes"
    std::int64_t count = 0;
    double value = 0;
    std::string text;
};

struct Census {
    std::string text; // trackmill-inspect's standard output
    std::vector<CensusStream> streams;
    CensusVerdict verdict;
    std::vector<CensusAdvice> advice;
    std::int64_t damageOffset = -1; // -1 for an intact file
};

// The census of an SDIF file (a compressed one as the file it holds).
// Returns false with the failure of a file that is not one.
bool take_census(const Source &source, Census *census, Failure *failure);

} // namespace trackmill
