#include "owned_texts.h"

#include <regex>
#include <vector>

#include "expected_text.h"

namespace owned_texts {

namespace {

const char *kNumber = R"((-?[0-9]+(\.[0-9]+)?|-?nan|-?inf))";

std::string escape(const std::string &text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// A message as a pattern: %d, %.2f and %.4f stand for numbers, %s for a file
// name of the tests (in.sdif, out.kvb, a regression input) or a reader text.
std::regex message(const std::string &text) {
    std::string pattern = escape(text);
    for (const std::string placeholder : {"%d", "%\\.2f", "%\\.4f"}) {
        for (auto at = pattern.find(placeholder); at != std::string::npos;
             at = pattern.find(placeholder))
            pattern.replace(at, placeholder.size(), kNumber);
    }
    for (auto at = pattern.find("%s"); at != std::string::npos; at = pattern.find("%s"))
        pattern.replace(at, 2, R"([^\n]+)");
    return std::regex(pattern);
}

const std::vector<std::regex> &messages(bool onStdout) {
    static const std::vector<std::regex> out = [] {
        std::vector<std::regex> list;
        for (const char *text :
             {"Warning: -p value too high: setting to %d\n", "No memory for partial data!\n\n",
              "Sorry! Reached KORVA limit of 32.76 seconds.\n",
              "Warning: high partial index %d in frame %d; skipping.\n",
              "total partials read   = %d\n", "maximum breakpoints   = %d\n",
              "max frequency found   = %.4f\n", "min frequency found   = %.4f\n",
              "max partial amp found = %.4f\n", "last frame time       = %.4f\n",
              "Warning: %d values clipped to the 16-bit range.\n", "File conversion completed.\n",
              "%d partials written to %s\n"})
            list.push_back(message(text));
        list.push_back(std::regex(escape(expected::kBanner)));
        list.push_back(std::regex(escape(expected::kUsage)));
        return list;
    }();
    static const std::vector<std::regex> err = [] {
        std::vector<std::regex> list;
        for (const char *text :
             {"Couldn't open %s\n", "\noutfile %s is the same file as infile",
              "\nunable to open outfile %s", "Error skipping frame.\n",
              "\nWARNING: multiple stream IDs found - skipping", "\nerror reading infile",
              "\nsorry - data not floats", "\nsorry - fewer than 4 columns in 1TRC matrix",
              "\nerror reading tracks", "Illegal partial index %.2f found in frame %d.\n",
              "Only one frame found: at least two required.\n",
              "No 1TRC frames found in this sdif file.\n", "Error writing to outfile.\n",
              "Error writing partial %d.\n"})
            list.push_back(message(text));
        return list;
    }();
    return onStdout ? out : err;
}

} // namespace

bool only_owned(const std::string &text, bool onStdout, std::string *rest) {
    auto at = text.begin();
    while (at != text.end()) {
        bool matched = false;
        for (const std::regex &pattern : messages(onStdout)) {
            std::smatch match;
            if (std::regex_search(at, text.end(), match, pattern,
                                  std::regex_constants::match_continuous) &&
                match.length(0) > 0) {
                at += match.length(0);
                matched = true;
                break;
            }
        }
        if (!matched) {
            *rest = std::string(at, text.end());
            return false;
        }
    }
    return true;
}

} // namespace owned_texts
