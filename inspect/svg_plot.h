// A picture of partials as SVG: time across, frequency up (logarithmic, or
// linear), each partial a group of lines whose opacity follows its
// amplitude on a dB scale, with its number and ranges as a tooltip.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace inspect {

struct PlotPoint {
    double time;      // seconds
    double frequency; // Hz
    double amplitude; // 1 is full scale
};

struct PlotPartial {
    std::string label; // its number in the file, or its index
    std::vector<PlotPoint> points; // in time order
};

struct Plot {
    std::string title; // any bytes: escaped, and made valid UTF-8
    std::vector<PlotPartial> partials;
    bool linear = false; // a linear frequency axis instead of the logarithmic one
};

// Writes the picture to out. Returns false when a write fails.
bool write_svg(const Plot &plot, std::FILE *out);

// The text as valid UTF-8 (a byte that does not belong to a well-formed
// sequence becomes U+FFFD) and escaped for XML (control characters
// become U+FFFD too).
std::string xml_text(const std::string &text);

} // namespace inspect
