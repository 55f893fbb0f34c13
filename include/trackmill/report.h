// trackmill-report in the process: one page to see and hear an analysis,
// a breakpoint file or a recording as the synthesizer will play it.
#pragma once

#include <optional>
#include <string>

#include "trackmill/failure.h"
#include "trackmill/source.h"

namespace trackmill {

// trackmill-report's options (its manual says what each does); unset,
// its defaults.
struct ReportSettings {
    std::optional<int> rate;    // Hz
    std::optional<double> gain; // dB
    bool compare = false;       // the analysis as read, to switch to
    std::optional<std::string> title;
    bool salvage = false, exact = false; // trackmill-prepare's, where it prepares
    std::optional<double> fade;          // ms
    std::optional<int> maxPartials;
};

// Writes the page of the source to page, whole or not at all. Returns true
// with trackmill-report's summary, or false with the failure.
bool report(const Source &source, const std::string &page, const ReportSettings &settings,
            std::string *summary, Failure *failure);

} // namespace trackmill
