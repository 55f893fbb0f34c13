// trackmill-prepare in the process: an analysis of any analysis program
// turned into the file trackmill converts cleanly, with its report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trackmill/analyses.h"
#include "trackmill/failure.h"
#include "trackmill/source.h"

namespace trackmill {

// trackmill-prepare's options (its manual says what each does); unset,
// its defaults. The file's table of options lists them in this order.
struct PrepareSettings {
    std::optional<std::int32_t> stream;
    bool salvage = false;
    bool exact = false;
    std::optional<double> from, to;                // s
    std::optional<double> minDuration;             // ms
    std::optional<double> minPeak;                 // dB
    std::optional<std::pair<double, double>> band; // Hz
    std::optional<double> fade;                    // ms
    std::optional<int> maxPartials;
};

struct Prepared {
    std::vector<unsigned char> sdif; // the file trackmill-prepare writes
    Analysis slots;                  // its partials as read_sdif reads them, a slot's parts as one
    std::string report; // trackmill-prepare's standard output, the file named "<memory>"
};

// Prepares the source. Returns false with the failure (BadOption for a
// setting out of its range).
bool prepare(const Source &source, const PrepareSettings &settings, Prepared *prepared,
             Failure *failure);

} // namespace trackmill
