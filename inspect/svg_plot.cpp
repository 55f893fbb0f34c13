// The SVG picture. The view box is kWidth x kHeight; the plot area inside it
// leaves room for the title and the legend at the top and the tick labels at
// left and bottom.
#include "svg_plot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "parallel.h"

namespace inspect {

namespace {

constexpr double kWidth = 1000, kHeight = 600;
constexpr double kLeft = 100, kRight = 970, kTop = 50, kBottom = 530;

// Points closer than this in x (in units of the view box) are drawn as one,
// the loudest of them, so that a dense analysis stays light.
constexpr double kPointSpacing = 0.5;

// The dB scale of the lines: at or below kFloorDb invisible, 0 dB opaque,
// in kOpacitySteps steps.
constexpr double kFloorDb = -60;
constexpr int kOpacitySteps = 10;
// The most ticks on an axis: a step of about an eighth of the span gives
// at most 17.
constexpr int kMostTicks = 40;

constexpr char kNoteNames[12][3] = {"C", "C#", "D", "D#", "E", "F",
                                    "F#", "G", "G#", "A", "A#", "B"};

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// The length of the well-formed UTF-8 sequence at text[at], or 0.
std::size_t utf8_length(const std::string &text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length;
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; i++) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

// A step of 1, 2 or 5 times a power of ten near span / 8.
double nice_step(double span) {
    const double rough = span / 8;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= rough)
            return m * power;
    }
    return 10 * power;
}

// The extent of the points, a partial at a time on all threads.
Axes axes_for(const Plot &plot) {
    const unsigned threads = all_cores();
    std::vector<OwnLine<PlotExtent>> extents(threads);
    share_indices(plot.partials.size(), threads, 1, [&](std::size_t p, unsigned worker) {
        extents[worker].value.add(plot.partials[p]);
    });
    PlotExtent extent;
    for (const auto &[e] : extents)
        extent.add(e);
    return axes_of(extent, plot.linear);
}

// The note nearest to hz (A4 = 440 Hz), e.g. "A4".
std::string note_name(int semitonesFromA4) {
    const int fromC0 = semitonesFromA4 + 57;
    const int octave = fromC0 >= 0 ? fromC0 / 12 : (fromC0 - 11) / 12;
    return kNoteNames[fromC0 - 12 * octave] + std::to_string(octave);
}

void put_frequency_tick(const Axes &axes, double hz, const std::string &label, std::FILE *out) {
    const double y = axes.y(hz);
    std::fprintf(out, "<line class=\"tick\" x1=\"%g\" y1=\"%.1f\" x2=\"%g\" y2=\"%.1f\"/>\n", kLeft,
                 y, kRight, y);
    std::fprintf(out,
                 "<text class=\"frequency\" x=\"%g\" y=\"%.1f\" text-anchor=\"end\" "
                 "stroke=\"none\">%s</text>\n",
                 kLeft - 6, y + 4, label.c_str());
}

// Ticks on notes: octaves of A on ranges of four octaves or more, A and
// D# on two to four, whole tones or semitones on narrow ones, so that a
// range of a fourth or more has at least three.
std::vector<FrequencyTick> note_ticks(double f0, double f1) {
    std::vector<FrequencyTick> ticks;
    const double span = 12 * std::log2(f1 / f0);
    const int step = span >= 48 ? 12 : span >= 24 ? 6 : span >= 12 ? 2 : 1;
    const int first = static_cast<int>(std::ceil(12 * std::log2(f0 / 440)));
    const int last = static_cast<int>(std::floor(12 * std::log2(f1 / 440)));
    for (int n = first; n <= last; n++) {
        if (((n % step) + step) % step != 0)
            continue;
        const double hz = 440 * std::pow(2.0, n / 12.0);
        char label[48];
        std::snprintf(label, sizeof label, "%s %.*f Hz", note_name(n).c_str(), hz < 100 ? 1 : 0,
                      hz);
        ticks.push_back({hz, label});
    }
    return ticks;
}

void put_axes(const Axes &axes, std::FILE *out) {
    std::fputs("<g stroke=\"#999\" stroke-width=\"0.5\" font-size=\"12\" fill=\"#333\">\n", out);
    std::fprintf(out, "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\"/>\n", kLeft,
                 kTop, kRight - kLeft, kBottom - kTop);
    const double step = nice_step(axes.t1 - axes.t0);
    // Ticks are counted: where doubles lie further apart than the step (a
    // time of 1e17 s), adding it moves nothing.
    double t = std::ceil(axes.t0 / step) * step;
    for (int tick = 0; tick < kMostTicks && t <= axes.t1 + step * 1e-9; tick++, t += step) {
        const double x = axes.x(t);
        std::fprintf(out, "<line class=\"tick\" x1=\"%.1f\" y1=\"%g\" x2=\"%.1f\" y2=\"%g\"/>\n", x,
                     kTop, x, kBottom);
        std::fprintf(out,
                     "<text class=\"time\" x=\"%.1f\" y=\"%g\" text-anchor=\"middle\" "
                     "stroke=\"none\">%g s</text>\n",
                     x, kBottom + 18, std::abs(t) < step * 1e-9 ? 0.0 : t);
    }
    if (axes.linear) {
        const double hzStep = nice_step(axes.f1 - axes.f0);
        double hz = std::ceil(axes.f0 / hzStep) * hzStep;
        for (int tick = 0; tick < kMostTicks && hz <= axes.f1; tick++, hz += hzStep) {
            char label[32];
            std::snprintf(label, sizeof label, "%g Hz", hz);
            put_frequency_tick(axes, hz, label, out);
        }
    } else {
        for (const FrequencyTick &tick : note_ticks(axes.f0, axes.f1))
            put_frequency_tick(axes, tick.hz, tick.label, out);
    }
    std::fprintf(out,
                 "<text x=\"%g\" y=\"%g\" text-anchor=\"middle\" stroke=\"none\">time</text>\n",
                 (kLeft + kRight) / 2, kBottom + 42);
    std::fprintf(out,
                 "<text transform=\"translate(12 %g) rotate(-90)\" text-anchor=\"middle\" "
                 "stroke=\"none\">frequency</text>\n",
                 (kTop + kBottom) / 2);
    std::fputs("</g>\n", out);
}

// The opacity step (0 to kOpacitySteps) of an amplitude.
int opacity_step(double amplitude) {
    if (!(amplitude > 0))
        return 0;
    const double db = 20 * std::log10(amplitude);
    const double fraction = std::clamp((db - kFloorDb) / -kFloorDb, 0.0, 1.0);
    return static_cast<int>(std::ceil(fraction * kOpacitySteps - 1e-9));
}

// The least amplitude of each opacity step, found by halving the range of
// positive doubles with opacity_step itself, so that a point's step is a
// count of the thresholds it reaches, without a logarithm.
struct OpacitySteps {
    double least[kOpacitySteps + 1]; // least[0] unused
    OpacitySteps() {
        for (int step = 1; step <= kOpacitySteps; step++) {
            std::uint64_t low = 0, high = 0x7FF0000000000000; // +0 and +infinity
            while (high - low > 1) {
                const std::uint64_t middle = low + (high - low) / 2;
                if (opacity_step(std::bit_cast<double>(middle)) >= step)
                    high = middle;
                else
                    low = middle;
            }
            least[step] = std::bit_cast<double>(high);
        }
    }
    int of(double amplitude) const {
        int step = 0;
        while (step < kOpacitySteps && amplitude >= least[step + 1])
            step++;
        return step;
    }
};

// The swatches of the legend, from 0 dB down to the floor, whose swatch is
// the faintest line drawn.
void put_legend(std::FILE *out) {
    std::fputs("<g class=\"legend\" font-size=\"11\" fill=\"#333\">\n", out);
    double x = kRight - 300;
    std::fprintf(out, "<text x=\"%g\" y=\"32\" text-anchor=\"end\">amplitude</text>\n", x - 6);
    for (int db = 0; db >= kFloorDb; db -= 20) {
        const int step = std::max(1, opacity_step(std::pow(10.0, db / 20.0)));
        const double opacity = step / double{kOpacitySteps};
        std::fprintf(out,
                     "<line x1=\"%g\" y1=\"28\" x2=\"%g\" y2=\"28\" stroke=\"#333\" "
                     "stroke-width=\"2\" stroke-opacity=\"%.1f\"/>\n",
                     x, x + 20, opacity);
        std::fprintf(out, "<text x=\"%g\" y=\"32\">%d dB</text>\n", x + 24, db);
        x += 76;
    }
    std::fputs("</g>\n", out);
}

// The picture's thinning of a partial's points as they come: those shown
// on the axes, the loudest of those that fall into one column (column_of
// of their time; the first and the last of each run kept), in runs broken
// where a frequency is off the axis, where the time goes back and between
// two silent points, where one partial of a slot hands over to the next.
// The points kept go to the sink as they are settled: sink.start() at a
// run's first, sink.take(point) for each in turn, sink.end() after its
// last.
template <typename Sink> void end_run(Thinning *t, Sink *sink) {
    if (t->lastDropped) {
        sink->take(t->pending);
        t->pending = t->last;
    }
    sink->take(t->pending);
    sink->end();
    t->inRun = false;
}

template <typename Shows, typename ColumnOf, typename Sink>
void thin_point(Thinning *t, const PlotPoint &point, Shows shows, ColumnOf column_of, Sink *sink) {
    // A step back in time is a jump, as a silent hand-over is.
    const bool handover = (point.amplitude == 0 && t->previousAmplitude == 0) ||
                          (t->inRun && point.time < t->previousTime);
    t->previousAmplitude = point.amplitude;
    t->previousTime = point.time;
    const bool shown = shows(point.frequency) && std::isfinite(point.time);
    if (!shown || handover) {
        if (t->inRun)
            end_run(t, sink);
        if (!shown)
            return;
    }
    const double column = column_of(point.time);
    t->last = point;
    t->lastDropped = false;
    if (!t->inRun) {
        sink->start();
        t->inRun = true;
        t->pending = point;
        t->kept = 1;
        t->keptColumn = column;
    } else if (t->kept == 1 || column != t->keptColumn) {
        sink->take(t->pending);
        t->pending = point;
        t->kept++;
        t->keptColumn = column;
    } else if (point.amplitude > t->pending.amplitude) {
        t->pending = point;
    } else {
        t->lastDropped = true;
    }
}

template <typename Sink> void end_thinning(Thinning *t, Sink *sink) {
    if (t->inRun)
        end_run(t, sink);
}

// Writes tenths / 10 as printf's %g writes it (no exponent below 1e5) to
// end at end, in room of at least kTenthsRoom bytes before it; returns
// where it begins.
constexpr std::size_t kTenthsRoom = 24;
char *tenths_text(long tenths, char *end) {
    char *at = end;
    const bool negative = tenths < 0;
    unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(tenths)
                                       : static_cast<unsigned long>(tenths);
    if (magnitude >= 1000000) {
        char text[kTenthsRoom];
        const int n = std::snprintf(text, sizeof text, "%g", static_cast<double>(tenths) / 10);
        at -= n;
        std::memcpy(at, text, static_cast<std::size_t>(n));
        return at;
    }
    if (magnitude % 10 != 0) {
        *--at = static_cast<char>('0' + magnitude % 10);
        *--at = '.';
    }
    magnitude /= 10;
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (negative)
        *--at = '-';
    return at;
}

// Appends tenths / 10 as printf's %g writes it.
void put_tenths(long tenths, std::string *out) {
    char text[kTenthsRoom];
    char *end = text + sizeof text;
    const char *at = tenths_text(tenths, end);
    out->append(at, static_cast<std::size_t>(end - at));
}

// Appends tenths / 10 as printf's %.1f writes it.
void put_tenths_fixed(long tenths, std::string *out) {
    if (std::labs(tenths) >= 1000000) {
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%.1f", static_cast<double>(tenths) / 10);
        out->append(text, static_cast<std::size_t>(n));
        return;
    }
    put_tenths(tenths, out);
    if (tenths % 10 == 0)
        out->append(".0");
}

// The opacity steps, made once.
const OpacitySteps &opacity_steps() {
    static const OpacitySteps steps;
    return steps;
}

// The nearest whole number of tenths, half away from 0, as std::lround
// gives it, without the call: the drawing's coordinates are far below
// 2^52.
long tenths_of(double value) {
    const double tenths = value * 10;
    if (!(std::fabs(tenths) < 0x1p52))
        return std::lround(tenths);
    const auto whole = static_cast<long>(tenths);
    const double rest = tenths - static_cast<double>(whole);
    return whole + (rest >= 0.5) - (rest <= -0.5); // no branch: the rest is anything
}

// Draws a run's points as they come into out: segments of one opacity step
// joined in one path, its moves relative, in tenths.
void pen_take(Pen *pen, double x, double y, double amplitude, std::string *out) {
    if (!pen->any) {
        *pen = {true, x, y, amplitude, 0, 0, 0};
        return;
    }
    const int step = opacity_steps().of(std::max(pen->amplitude, amplitude));
    const long tx = tenths_of(x), ty = tenths_of(y);
    if (step != pen->open) {
        if (pen->open != 0)
            out->append("\"/>\n");
        pen->open = step;
        if (step != 0) {
            pen->px = tenths_of(pen->x);
            pen->py = tenths_of(pen->y);
            out->append("<path stroke-opacity=\"");
            put_tenths_fixed(step * 10 / kOpacitySteps, out);
            out->append("\" d=\"M");
            put_tenths_fixed(pen->px, out);
            out->push_back(' ');
            put_tenths_fixed(pen->py, out);
            out->push_back('l');
        }
    }
    if (step != 0) {
        // " dx dy", appended at once.
        char text[2 * kTenthsRoom + 2];
        char *end = text + sizeof text;
        char *at = tenths_text(ty - pen->py, end);
        *--at = ' ';
        at = tenths_text(tx - pen->px, at);
        *--at = ' ';
        out->append(at, static_cast<std::size_t>(end - at));
        pen->px = tx;
        pen->py = ty;
    }
    pen->x = x;
    pen->y = y;
    pen->amplitude = amplitude;
}

void pen_end(Pen *pen, std::string *out) {
    if (pen->open != 0)
        out->append("\"/>\n");
    *pen = {};
}

// The points the thinning keeps, drawn on the axes.
struct PenSink {
    const Axes *axes;
    DrawnPartial *partial;
    void start() {}
    void take(const PlotPoint &point) {
        pen_take(&partial->pen, axes->x(point.time), axes->y(point.frequency), point.amplitude,
                 &partial->paths);
    }
    void end() { pen_end(&partial->pen, &partial->paths); }
};

// The points the thinning keeps, as runs.
struct RunsSink {
    std::vector<std::vector<PlotPoint>> runs;
    void start() { runs.emplace_back(); }
    void take(const PlotPoint &point) { runs.back().push_back(point); }
    void end() {}
};

// Writes a partial as a group of paths, with its number and ranges as a
// tooltip; nothing for a partial of no points.
void put_partial(const DrawnPartial &partial, std::size_t number, std::FILE *out) {
    if (partial.read.count == 0)
        return;
    const PointsRead &read = partial.read;
    std::fprintf(out, "<g class=\"partial\" stroke=\"hsl(%zu,70%%,35%%)\">\n", (number * 47) % 360);
    std::fprintf(out, "<title>partial %s: %.3f to %.3f s, %.1f to %.1f Hz</title>\n",
                 xml_text(partial.label).c_str(), read.extent.t0, read.extent.t1, read.lowHz,
                 read.highHz);
    std::fwrite(partial.paths.data(), 1, partial.paths.size(), out);
    std::fputs("</g>\n", out);
}

} // namespace

void PointsRead::add(const PlotPoint &point) {
    count++;
    lowHz = std::min(lowHz, point.frequency);
    highHz = std::max(highHz, point.frequency);
    extent.add(point);
}

double Axes::x(double seconds) const {
    return kLeft + (seconds - t0) / (t1 - t0) * (kRight - kLeft);
}

double Axes::y(double hz) const {
    const double position = linear ? (hz - f0) / (f1 - f0) : std::log(hz / f0) / logSpan;
    return kBottom - position * (kBottom - kTop);
}

bool Axes::shows(double hz) const {
    return hz >= f0 && hz <= f1 && (linear || hz > 0);
}

Axes axes_of(const PlotExtent &extent, bool linear) {
    double t0 = extent.t0, t1 = extent.t1, f0 = extent.f0, f1 = extent.f1;
    if (!(t0 <= t1) || !std::isfinite(t0) || !std::isfinite(t1))
        t0 = 0, t1 = 1;
    if (t1 - t0 < 0.001)
        t1 = t0 + 1;
    if (!(f0 <= f1))
        f0 = 20, f1 = 20000;
    if (linear) {
        const double pad = std::max(1.0, (f1 - f0) * 0.05);
        const double low = std::max(0.0, f0 - pad), high = f1 + pad;
        return {t0, t1, low, high, true, std::log(high / low)};
    }
    f0 = std::max(1.0, f0 / 1.06);
    f1 = std::max(f0 * 1.5, f1 * 1.06);
    return {t0, t1, f0, f1, false, std::log(f1 / f0)};
}

void PlotExtent::add(const PlotPoint &point) {
    t0 = std::min(t0, point.time);
    t1 = std::max(t1, point.time);
    if (point.frequency > 0 && std::isfinite(point.frequency)) {
        f0 = std::min(f0, point.frequency);
        f1 = std::max(f1, point.frequency);
    }
}

void PlotExtent::add(const PlotPartial &partial) {
    for (const PlotPoint &point : partial.points)
        add(point);
}

void PlotExtent::add(const PlotExtent &other) {
    t0 = std::min(t0, other.t0);
    t1 = std::max(t1, other.t1);
    f0 = std::min(f0, other.f0);
    f1 = std::max(f1, other.f1);
}

PlotRange plot_range(const PlotExtent &extent) {
    const Axes axes = axes_of(extent, false);
    return {axes.t0, axes.t1, axes.f0, axes.f1, note_ticks(axes.f0, axes.f1)};
}

std::vector<std::vector<PlotPoint>> thinned_runs(const PlotPartial &partial, const PlotRange &range,
                                                 int columns) {
    const double perSecond = columns / (range.t1 - range.t0);
    const auto shows = [&](double hz) { return hz > 0 && hz >= range.f0 && hz <= range.f1; };
    const auto column_of = [&](double seconds) {
        return std::floor((seconds - range.t0) * perSecond);
    };
    Thinning thinning;
    RunsSink sink;
    for (const PlotPoint &point : partial.points)
        thin_point(&thinning, point, shows, column_of, &sink);
    end_thinning(&thinning, &sink);
    return std::move(sink.runs);
}

void draw_point(const Axes &axes, const PlotPoint &point, ColumnOfTime *last,
                DrawnPartial *partial) {
    partial->read.add(point);
    PenSink sink{&axes, partial};
    const auto column_of = [&](double seconds) {
        if (seconds != last->time)
            *last = {seconds, std::floor(axes.x(seconds) / kPointSpacing)};
        return last->column;
    };
    thin_point(
        &partial->thinning, point, [&](double hz) { return axes.shows(hz); }, column_of, &sink);
}

void end_partial(const Axes &axes, DrawnPartial *partial) {
    PenSink sink{&axes, partial};
    end_thinning(&partial->thinning, &sink);
}

Drawing drawing_of(const Plot &plot) {
    Drawing drawing;
    drawing.title = plot.title;
    drawing.axes = axes_for(plot);
    drawing.partials.resize(plot.partials.size());
    share_indices(plot.partials.size(), all_cores(), 1, [&](std::size_t p, unsigned) {
        DrawnPartial &drawn = drawing.partials[p];
        drawn.label = plot.partials[p].label;
        ColumnOfTime last;
        for (const PlotPoint &point : plot.partials[p].points)
            draw_point(drawing.axes, point, &last, &drawn);
        end_partial(drawing.axes, &drawn);
    });
    return drawing;
}

std::string xml_text(const std::string &text) {
    std::string escaped;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(text, at);
        const char c = text[at];
        if (length == 0 || (length == 1 && static_cast<unsigned char>(c) < 0x20 && c != '\t' &&
                            c != '\n')) {
            escaped += kReplacement;
            at++;
            continue;
        }
        // U+FFFE and U+FFFF are no characters XML holds either.
        if (length == 3 && text.compare(at, 2, "\xEF\xBF") == 0 &&
            static_cast<unsigned char>(text[at + 2]) >= 0xBE) {
            escaped += kReplacement;
            at += length;
            continue;
        }
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped.append(text, at, length);
        }
        at += length;
    }
    return escaped;
}

bool write_drawing(const Drawing &drawing, std::FILE *out) {
    std::size_t breakpoints = 0;
    for (const DrawnPartial &partial : drawing.partials)
        breakpoints += partial.read.count;
    const std::size_t partials = drawing.partials.size();
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %g %g\" width=\"%g\" "
                 "height=\"%g\" font-family=\"sans-serif\">\n"
                 "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
                 kWidth, kHeight, kWidth, kHeight);
    std::fprintf(out,
                 "<text x=\"%g\" y=\"32\" font-size=\"16\">%s: %zu partial%s, %zu "
                 "breakpoint%s</text>\n",
                 kLeft, xml_text(drawing.title).c_str(), partials, partials == 1 ? "" : "s",
                 breakpoints, breakpoints == 1 ? "" : "s");
    put_legend(out);
    put_axes(drawing.axes, out);
    std::fputs("<g fill=\"none\" stroke-width=\"1.2\" stroke-linejoin=\"round\" "
               "stroke-linecap=\"round\">\n",
               out);
    for (std::size_t p = 0; p < partials; p++)
        put_partial(drawing.partials[p], p, out);
    std::fputs("</g>\n</svg>\n", out);
    return !std::ferror(out);
}

bool write_svg(const Plot &plot, std::FILE *out) {
    return write_drawing(drawing_of(plot), out);
}

} // namespace inspect
