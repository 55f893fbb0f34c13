// Texts of trackmill that many end-to-end tests expect.
#pragma once

#include <string>

namespace expected {

// Inline gives all source files that include this header one shared object; a plain const would be
// a separate copy in each. The adjacent literals join with nothing between them, so each line
// carries its own newline.
inline const std::string kUsage =
    "TRACKMILL v1.01: convert sdif 1TRC data to Orvane tessel data file.\n"
    "usage: [-sN][-pN] trackmill infile.sdif outfile.kvb\n"
    "        -s   : apply amplitude scale factor N\n"
    "        -p   : keep only the first N partials.\n"
    "               (limit: 1024 partials)\n"
    "  NB: the source partial track indices are used directly\n"
    "      to select internal storage.\n"
    "      As these can be arbitrary values, the maximum\n"
    "      of 1024 partials may not be realised in all cases.\n";

// Comes first on standard output in a run that converts, before the summary.
inline const std::string kBanner = "TRACKMILL v1.01\n";

// The six summary lines.
std::string summary(int partials, int breakpoints, const char *maxFreq, const char *minFreq,
                    const char *maxAmp, const char *lastTime);

// The two completion lines.
std::string completed(int partials, const std::string &outputPath);

} // namespace expected
