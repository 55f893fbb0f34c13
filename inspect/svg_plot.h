// A picture of partials as SVG: time across, frequency up (logarithmic, or
// linear), each partial a group of lines whose opacity follows its
// amplitude on a dB scale, with its number and ranges as a tooltip.
#pragma once

#include <cmath>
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

// A tick of the frequency axis: e.g. "A4 440 Hz".
struct FrequencyTick {
    double hz;
    std::string label;
};

// The first and last time of points, and their lowest and highest
// frequency above 0, gathered a partial at a time.
struct PlotExtent {
    double t0 = INFINITY, t1 = -INFINITY, f0 = INFINITY, f1 = -INFINITY;
    void add(const PlotPartial &partial);
    void add(const PlotExtent &other);
};

// The axes of a picture of points of that extent on the logarithmic
// frequency axis: the frequencies widened a little, and the ticks on notes.
struct PlotRange {
    double t0, t1; // seconds
    double f0, f1; // Hz
    std::vector<FrequencyTick> ticks;
};
PlotRange plot_range(const PlotExtent &extent);

// A partial thinned as the picture thins it, on columns columns across the
// range's time: in each column, the loudest of its points (the first and
// the last of a run kept), in runs broken between two silent points (a
// slot handing over to its next partial), where the time goes back and at
// a frequency off the axis.
std::vector<std::vector<PlotPoint>> thinned_runs(const PlotPartial &partial, const PlotRange &range,
                                                 int columns);

// Writes the picture to out. Returns false when a write fails.
bool write_svg(const Plot &plot, std::FILE *out);

// The text as valid UTF-8 (a byte that does not belong to a well-formed
// sequence becomes U+FFFD) and escaped for XML (control characters
// become U+FFFD too).
std::string xml_text(const std::string &text);

} // namespace inspect
