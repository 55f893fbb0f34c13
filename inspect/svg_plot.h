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

// What is told of a partial's points: their count and lowest and highest
// frequency, and their extent.
struct PointsRead {
    std::size_t count = 0;
    double lowHz = INFINITY, highHz = -INFINITY; // of them all
    PlotExtent extent;
    void add(const PlotPoint &point);
};

struct PlotPartial {
    std::string label;             // its number in the file, or its index
    std::vector<PlotPoint> points; // in time order
};

struct Plot {
    std::string title; // any bytes: escaped, and made valid UTF-8
    std::vector<PlotPartial> partials;
    bool linear = false; // a linear frequency axis instead of the logarithmic one
};

// The axes of a picture, in the view box.
struct Axes {
    double t0, t1; // seconds
    double f0, f1; // Hz
    bool linear;
    double logSpan; // log(f1 / f0), for the logarithmic axis
    double x(double seconds) const;
    double y(double hz) const;
    bool shows(double hz) const;
};

// The axes of a picture of points of that extent: the frequencies widened
// a little (on the logarithmic axis, by a few percent).
Axes axes_of(const PlotExtent &extent, bool linear);

// Where the picture's thinning of a partial's points stands: the loudest
// of those that fall into one column, the first and the last of each run
// kept.
struct Thinning {
    bool inRun = false;
    double previousAmplitude = -1, previousTime = 0;
    PlotPoint pending{}; // the point kept last, which a louder one of its column replaces
    PlotPoint last{};    // the run's last point
    double keptColumn = 0;
    bool lastDropped = false;
    std::size_t kept = 0; // of the run's points
};

// Where the drawing of a partial's run stands: its last point drawn, and
// the path being written.
struct Pen {
    bool any = false;                   // a point of the run was drawn
    double x = 0, y = 0, amplitude = 0; // that point
    int open = 0;                       // the opacity step of the path, 0 when none
    long px = 0, py = 0;                // the last point written, in tenths
};

// A partial drawn as its points come, in time order: the text of its paths,
// and what is told of its points.
struct DrawnPartial {
    std::string label;
    PointsRead read;   // of every point
    std::string paths; // the text of its paths so far
    Thinning thinning;
    Pen pen;
};

// A picture whose axes are set before its points are drawn, so that memory
// holds what is drawn rather than every point.
struct Drawing {
    std::string title; // any bytes: escaped, and made valid UTF-8
    Axes axes{};
    std::vector<DrawnPartial> partials; // in the order they are written
};

// The column of the points of the last time drawn: the rows of a frame
// share their time, and its column is worked out once for them all.
struct ColumnOfTime {
    double time = NAN, column = 0;
};

// Draws the partial's next point on the axes; end_partial draws what its
// last run still holds, once its last point is drawn.
void draw_point(const Axes &axes, const PlotPoint &point, ColumnOfTime *last,
                DrawnPartial *partial);
void end_partial(const Axes &axes, DrawnPartial *partial);

// The drawing of plot, its partials drawn on all threads.
Drawing drawing_of(const Plot &plot);

// Writes the picture to out. Returns false when a write fails.
bool write_drawing(const Drawing &drawing, std::FILE *out);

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

// Writes the picture of plot to out. Returns false when a write fails.
bool write_svg(const Plot &plot, std::FILE *out);

// The text as valid UTF-8 (a byte that does not belong to a well-formed
// sequence becomes U+FFFD) and escaped for XML (control characters
// become U+FFFD too).
std::string xml_text(const std::string &text);

} // namespace inspect
