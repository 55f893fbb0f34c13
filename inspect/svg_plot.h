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

struct PlotPartial;

// The first and last time of points, and their lowest and highest
// frequency above 0, gathered a partial at a time.
struct PlotExtent {
    double t0 = INFINITY, t1 = -INFINITY, f0 = INFINITY, f1 = -INFINITY;
    void add(const PlotPoint &point);
    void add(const PlotPartial &partial);
    void add(const PlotExtent &other);
};

// What a partial's points were before they were thinned as they came.
struct PointsRead {
    std::size_t count = 0;
    double lowHz = INFINITY, highHz = -INFINITY; // of them all
    PlotExtent extent;
    void add(const PlotPoint &point);
};

struct PlotPartial {
    std::string label; // its number in the file, or its index
    std::vector<PlotPoint> points; // in time order
    bool thinned = false;          // points were thinned as they came: read tells of them all
    PointsRead read;
};

// One run of a partial's points thinned as they come, into out: its first
// point, then the loudest of each column, and its last point where that
// was not kept.
struct RunThinning {
    PlotPoint last{};
    double keptColumn = 0;
    bool lastDropped = false;
    std::size_t kept = 0; // of the run's points
    void start(const PlotPoint &point, double column, std::vector<PlotPoint> *out);
    void add(const PlotPoint &point, double column, std::vector<PlotPoint> *out);
    void end(std::vector<PlotPoint> *out);
};

// Thins a partial's points as they come, on columns of width step seconds
// from t0, as the picture thins them (the loudest of each column, the
// first and the last of each run), so that a drawing of a large file holds
// a few points per column and partial instead of every row. A point that
// breaks a run (one off any axis, a frequency below 1 Hz, a silent point
// after a silent one) is kept as it is, so that the picture breaks its runs
// where it would have; a point earlier than the one before leaves every
// point from there on as it is, for the picture to sort.
struct PointThinner {
    double t0 = 0, step = 0;
    PlotPartial *partial = nullptr;
    bool inRun = false, inOrder = true;
    RunThinning run = {};
    double previousAmplitude = -1, previousTime = -INFINITY;
    void add(const PlotPoint &point);
    void finish();
};

// The width of a PointThinner's columns for points from t0 to t1: half
// that of the picture's, so that it keeps all the picture needs, or 0 when
// the span tells none.
double thinning_step(double t0, double t1);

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
