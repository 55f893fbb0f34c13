/*
 * Builds the closing text of a trackmill run, the summary and the completion lines, for exact
 * comparison with its standard output.
 */
#include "expected_text.h"

namespace expected {

// Frequencies, amplitude and time come as text, so the calling test fixes their decimals, as in
// "220.0000".
std::string summary(int partials, int breakpoints, const char *maxFreq, const char *minFreq,
                    const char *maxAmp, const char *lastTime) {
    return "total partials read   = " + std::to_string(partials) + "\n" +
           "maximum breakpoints   = " + std::to_string(breakpoints) + "\n" +
           "max frequency found   = " + maxFreq + "\n" + "min frequency found   = " + minFreq +
           "\n" + "max partial amp found = " + maxAmp + "\n" +
           "last frame time       = " + lastTime + "\n";
}

std::string completed(int partials, const std::string &outputPath) {
    return "File conversion completed.\n" + std::to_string(partials) + " partials written to " +
           outputPath + "\n";
}

} // namespace expected
