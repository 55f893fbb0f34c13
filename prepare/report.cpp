// trackmill-prepare's report on standard output.
#include <cmath>
#include <cstdio>
#include <string>

#include "breakpoint_format.h"
#include "program_files.h"
#include "run_prepare.h"

namespace prepare {

namespace {

// A time in seconds; one far out of range in exponent form.
std::string seconds(double time) {
    // Below a million the result has four decimals, so 12.5 gives "12.5000", while 2500000 gives
    // "2.5e+06". A NaN or an infinity fails the comparison and takes the exponent form too. Both
    // forms stay short enough for the buffer whatever the time.
    char text[48];
    std::snprintf(text, sizeof text, std::fabs(time) < 1e6 ? "%.4f" : "%.6g", time);
    return text;
}

// Prints one line for each reason and nothing when there are none: three rows under "before
// --from" give "cut: 3 rows before --from".
void print_counts(const char *what, const char *unit, const Counts &counts, std::FILE *out) {
    for (const auto &[reason, n] : counts.byReason)
        std::fprintf(out, "%s: %lld %s%s %s\n", what, static_cast<long long>(n), unit, plural(n),
                     reason.c_str());
}

// The number of partials comes separately because read_and_shape has by now moved the partials out
// of the analysis, leaving a.partials empty.
void print_read(const Analysis &a, std::size_t partials, std::FILE *out) {
    std::fprintf(out,
                 "read: %s stream %d, %s: %lld frame%s, %lld row%s, %zu partial%s, indices %g to "
                 "%g, %s to %s s\n",
                 a.frameType.c_str(), a.stream,
                 a.dataTypes.empty() ? "no matrices" : a.dataTypes.c_str(),
                 static_cast<long long>(a.frames), plural(a.frames), static_cast<long long>(a.rows),
                 plural(a.rows), partials, plural(static_cast<std::int64_t>(partials)), a.lowIndex,
                 a.highIndex, seconds(a.firstTime).c_str(), seconds(a.lastTime).c_str());
    std::fprintf(out, "streams of partial frames: %s\n", a.streamsSeen.c_str());
    print_size_mismatches(a.sizeMismatches, out);
    if (!a.damage.empty())
        std::fprintf(out, "note: %s; the frames before it are used\n", a.damage.c_str());
    // Byte 0 is a valid offset, so a negative one stands for no junk. The length is left out
    // unless the input size lies beyond the offset: size 1000 and offset 960 give "the 40 bytes
    // from byte 960".
    if (a.junkOffset >= 0) {
        std::fprintf(out, "note: the ");
        if (a.inputSize > a.junkOffset)
            std::fprintf(out, "%lld ", static_cast<long long>(a.inputSize - a.junkOffset));
        std::fprintf(out,
                     "bytes from byte %lld begin no frame: trailing junk after the last frame, "
                     "left out\n",
                     static_cast<long long>(a.junkOffset));
    }
    print_counts("dropped", "row", a.droppedRows, out);
}

void print_shaping(const ShapingReport &report, std::FILE *out) {
    print_counts("cut", "row", report.cutRows, out);
    // Stays at zero under exact shaping, which skips grid_points and its merging.
    if (report.mergedRows > 0)
        std::fprintf(out, "merged: %lld row%s into a later row of %s partial in the same millisecond\n",
                     static_cast<long long>(report.mergedRows), plural(report.mergedRows),
                     report.mergedRows == 1 ? "its" : "their");
    // Counted only when the window asked for is at least TIME_LIMIT long; a shorter one has its
    // cuts listed as "after --to".
    if (report.partialsCutAtLimit > 0)
        std::fprintf(out, "cut: %lld partial%s at trackmill's %.2f-second limit\n",
                     static_cast<long long>(report.partialsCutAtLimit),
                     plural(report.partialsCutAtLimit), TIME_LIMIT);
    print_counts("dropped", "partial", report.droppedPartials, out);
    // Printed even when shaping left no partial, as 0 slots used, since shaped is set before that
    // failure is found.
    std::fprintf(out, "slots: %d used, at most %d partial%s sounding at once\n", report.slots,
                 report.mostAtOnce, plural(report.mostAtOnce));
}

// What --salvage kept of a damaged file, on a line of its own.
void print_salvaged(const Analysis &a, const Written &w, std::FILE *out) {
    // The offset of the damaged frame is also the number of bytes before it, so offset 750 of 1000
    // gives 75.0 %.
    std::fprintf(out, "salvaged: the frames before byte %lld",
                 static_cast<long long>(a.damagedFrame));
    if (a.inputSize > 0)
        std::fprintf(out, " of %lld (%.1f %% of the file)", static_cast<long long>(a.inputSize),
                     100.0 * static_cast<double>(a.damagedFrame) /
                         static_cast<double>(a.inputSize));
    std::fprintf(out, ", %.3f to %.3f s\n", w.firstTime, w.lastTime);
}

void print_written(const std::string &path, const Written &w, const Analysis &a,
                   const std::string &safeScale, std::FILE *out) {
    // "frames" needs no plural(), as a run with fewer than two fails before written is set.
    std::fprintf(out, "wrote: %s: %lld frames, %lld rows, %s to %s s\n", path.c_str(),
                 static_cast<long long>(w.frames), static_cast<long long>(w.rows),
                 seconds(w.firstTime).c_str(), seconds(w.lastTime).c_str());
    if (!a.damage.empty())
        print_salvaged(a, w, out);
    // The same test guards safeScale in written_to, so the scale is filled in whenever this line
    // prints.
    if (w.largestAmplitude > 0)
        std::fprintf(out,
                     "largest amplitude %.4f: trackmill -s%s keeps every value within the 16-bit "
                     "range\n",
                     double{w.largestAmplitude}, safeScale.c_str());
}

} // namespace

// The flags are set in this order as the run advances, so a run that stops early reports the
// stages it finished and then its failure.
void print_report(const Report &report, const Console &console) {
    if (report.read)
        print_read(report.analysis, report.partialsRead, console.out);
    if (report.shaped)
        print_shaping(report.shaping, console.out);
    if (report.written)
        print_written(report.outputPath, report.output, report.analysis, report.safeScale,
                      console.out);
    say_kept(console, report.failure);
}

} // namespace prepare
