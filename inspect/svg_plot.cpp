// The SVG picture. The view box is kWidth x kHeight; the plot area inside it
// leaves room for the title at the top and the tick labels at left and bottom.
#include "svg_plot.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kWidth = 1000, kHeight = 600;
constexpr double kLeft = 90, kRight = 970, kTop = 50, kBottom = 530;

std::string xml_escaped(const std::string &text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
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

struct Axes {
    double t0, t1;       // seconds
    double logF0, logF1; // log10 of Hz
    double x(double seconds) const { return kLeft + (seconds - t0) / (t1 - t0) * (kRight - kLeft); }
    double y(double hz) const {
        return kBottom - (std::log10(hz) - logF0) / (logF1 - logF0) * (kBottom - kTop);
    }
};

Axes axes_for(const breakpoint_file::Contents &contents) {
    double t0 = INFINITY, t1 = -INFINITY, f0 = INFINITY, f1 = -INFINITY;
    for (const breakpoint_file::Partial &partial : contents.partials) {
        for (std::size_t i = 0; i < partial.frequency.size(); i++) {
            const double seconds = partial.frequency[i].time / 1000.0;
            t0 = std::min(t0, seconds);
            t1 = std::max(t1, seconds);
            if (partial.frequency[i].value > 0) {
                f0 = std::min(f0, static_cast<double>(partial.frequency[i].value));
                f1 = std::max(f1, static_cast<double>(partial.frequency[i].value));
            }
        }
    }
    if (!(t0 <= t1))
        t0 = 0, t1 = 1;
    if (t1 - t0 < 0.001)
        t1 = t0 + 1;
    if (!(f0 <= f1))
        f0 = 20, f1 = 20000;
    f0 = std::max(1.0, f0 / 1.15);
    f1 = std::max(f0 * 2, f1 * 1.15);
    return {t0, t1, std::log10(f0), std::log10(f1)};
}

void put_axes(const Axes &axes, std::FILE *out) {
    std::fprintf(out, "<g stroke=\"#999\" stroke-width=\"0.5\" font-size=\"12\" fill=\"#333\">\n");
    std::fprintf(out, "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\"/>\n", kLeft,
                 kTop, kRight - kLeft, kBottom - kTop);
    const double step = nice_step(axes.t1 - axes.t0);
    for (double t = std::ceil(axes.t0 / step) * step; t <= axes.t1 + step * 1e-9; t += step) {
        const double x = axes.x(t);
        std::fprintf(out, "<line x1=\"%.1f\" y1=\"%g\" x2=\"%.1f\" y2=\"%g\"/>\n", x, kTop, x,
                     kBottom);
        std::fprintf(
            out, "<text x=\"%.1f\" y=\"%g\" text-anchor=\"middle\" stroke=\"none\">%g s</text>\n",
            x, kBottom + 18, std::abs(t) < step * 1e-9 ? 0.0 : t);
    }
    for (int decade = static_cast<int>(std::floor(axes.logF0));
         decade <= static_cast<int>(std::ceil(axes.logF1)); decade++) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double hz = m * std::pow(10.0, decade);
            if (std::log10(hz) < axes.logF0 || std::log10(hz) > axes.logF1)
                continue;
            const double y = axes.y(hz);
            std::fprintf(out, "<line x1=\"%g\" y1=\"%.1f\" x2=\"%g\" y2=\"%.1f\"/>\n", kLeft, y,
                         kRight, y);
            std::fprintf(
                out, "<text x=\"%g\" y=\"%.1f\" text-anchor=\"end\" stroke=\"none\">%g Hz</text>\n",
                kLeft - 6, y + 4, hz);
        }
    }
    std::fprintf(out,
                 "<text x=\"%g\" y=\"%g\" text-anchor=\"middle\" stroke=\"none\">time</text>\n",
                 (kLeft + kRight) / 2, kBottom + 42);
    std::fprintf(out,
                 "<text transform=\"translate(18 %g) rotate(-90)\" text-anchor=\"middle\" "
                 "stroke=\"none\">frequency</text>\n",
                 (kTop + kBottom) / 2);
    std::fputs("</g>\n", out);
}

} // namespace

bool write_svg(const std::string &title, const breakpoint_file::Contents &contents,
               std::FILE *out) {
    const Axes axes = axes_for(contents);
    std::size_t breakpoints = 0;
    int loudest = 1;
    for (const breakpoint_file::Partial &partial : contents.partials) {
        breakpoints += partial.amplitude.size();
        for (const breakpoint_file::Point &point : partial.amplitude)
            loudest = std::max(loudest, int{point.value});
    }
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %g %g\" width=\"%g\" "
                 "height=\"%g\" font-family=\"sans-serif\">\n"
                 "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
                 kWidth, kHeight, kWidth, kHeight);
    std::fprintf(out,
                 "<text x=\"%g\" y=\"30\" font-size=\"16\" text-anchor=\"middle\">%s: %zu "
                 "partial%s, %zu breakpoint%s</text>\n",
                 kWidth / 2, xml_escaped(title).c_str(), contents.partials.size(),
                 contents.partials.size() == 1 ? "" : "s", breakpoints,
                 breakpoints == 1 ? "" : "s");
    put_axes(axes, out);
    std::fputs("<g fill=\"none\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n", out);
    for (std::size_t p = 0; p < contents.partials.size(); p++) {
        const breakpoint_file::Partial &partial = contents.partials[p];
        int peak = 0;
        for (const breakpoint_file::Point &point : partial.amplitude)
            peak = std::max(peak, int{point.value});
        // Loud partials are drawn dark and wide, quiet ones faint and thin,
        // on a scale of 60 dB below the loudest.
        const double level = peak > 0 ? 20 * std::log10(static_cast<double>(peak) / loudest) : -60;
        const double weight = std::clamp(1 + level / 60, 0.0, 1.0);
        std::fprintf(out,
                     "<polyline stroke=\"hsl(%zu,70%%,35%%)\" stroke-opacity=\"%.2f\" "
                     "stroke-width=\"%.2f\" points=\"",
                     (p * 47) % 360, 0.15 + 0.85 * weight, 0.6 + 1.6 * weight);
        const char *separator = "";
        for (const breakpoint_file::Point &point : partial.frequency) {
            if (point.value <= 0)
                continue; // no place on a logarithmic axis
            std::fprintf(out, "%s%.1f,%.1f", separator, axes.x(point.time / 1000.0),
                         axes.y(point.value));
            separator = " ";
        }
        std::fputs("\"/>\n", out);
    }
    std::fputs("</g>\n</svg>\n", out);
    return !std::ferror(out);
}
