// Runs trackmill end to end on SDIF bytes in a fresh folder.
#pragma once

#include <string>
#include <vector>

#include "program_run.h"
#include "sdif_fixture.h"

namespace conversion {

struct Result {
    program::Outcome outcome;
    bool outputExists = false;
    std::string output; // the bytes of out.kvb
};

// Writes input to in.sdif, runs trackmill with options, then in.sdif out.kvb.
Result convert(const fixture::Bytes &input, const std::vector<std::string> &options = {});

// The bytes of a breakpoint file from 16-bit values.
std::string kvb(const std::vector<int> &values);

} // namespace conversion
