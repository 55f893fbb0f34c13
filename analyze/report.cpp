// trackmill-analyze's report on standard output.
#include <cstdio>

#include "analyze_messages.h"
#include "breakpoint_format.h"
#include "program_files.h"
#include "run_analyze.h"

namespace analyze {

namespace {

// The default case stands for Settings::Default, which choose_settings picks when it has neither a
// pitch nor a strong enough peak to go by.
const char *source_of(Settings::Source source) {
    switch (source) {
    case Settings::Given: return "given";
    case Settings::Estimated: return "estimated";
    case Settings::LowestPeak: return "the lowest strong peak";
    default: return "none found, assumed";
    }
}

void print_read(const Report &r, std::FILE *out) {
    const Settings &s = r.settings;
    std::fprintf(out, "read: %s: %.3f s at %d Hz, ", r.input.c_str(),
                 static_cast<double>(r.soundSamples) / r.rate, r.rate);
    // Channels count from 1, so 0 means that none was asked for and the channels are averaged.
    if (r.channel > 0)
        std::fprintf(out, "channel %d of %d", r.channel, r.channels);
    else if (r.channels > 1)
        std::fprintf(out, "the mean of %d channels", r.channels);
    else
        std::fprintf(out, "1 channel");
    // The part is named when it is narrower than the sound: samples 44100 to 88200 of a longer one
    // at 44100 Hz print as 1.000 to 2.000 s.
    if (s.from > 0 || s.from + s.samples < r.soundSamples)
        std::fprintf(out, ", %.3f to %.3f s", static_cast<double>(s.from) / r.rate,
                     static_cast<double>(s.from + s.samples) / r.rate);
    std::fprintf(out, "\n");
}

void print_settings(const Settings &s, std::FILE *out) {
    std::fprintf(out, "fundamental: %.1f Hz, %s\n", s.fundamental, source_of(s.source));
    std::fprintf(out,
                 "analysis: resolution %.1f Hz, window %.1f Hz (%d samples), hop %.2f ms, floor "
                 "%g dB, drift %.1f Hz, partials of %.1f ms at least\n",
                 s.resolution, s.window, s.windowLength, s.hop * 1000, s.floorDb, s.drift,
                 s.minDuration * 1000);
}

void print_written(const Report &r, std::FILE *out) {
    const Settings &s = r.settings;
    // Frame 0 is at time 0, so the last frame lies frames - 1 hops on: 201 frames of 5 ms end at
    // 1.000 s. With no frames the time stays 0 instead of going negative.
    std::fprintf(out, "wrote: %s: %lld frames, %lld partial%s, %lld rows, 0 to %.3f s\n",
                 r.outputPath.c_str(), static_cast<long long>(r.frames),
                 static_cast<long long>(r.partials), plural(r.partials),
                 static_cast<long long>(r.rows),
                 static_cast<double>(r.frames > 0 ? r.frames - 1 : 0) * s.hop);
    if (r.partials == 0)
        std::fprintf(out, "note: no partials: nothing in the sound rises above the floor\n");
    // The scale is filled in by analyse_into when the loudest amplitude exceeds 1, and is empty
    // otherwise.
    if (!r.safeScale.empty())
        std::fprintf(out,
                     "note: amplitudes reach %.4f, above 1: trackmill -s%s keeps them, as "
                     "trackmill-prepare says\n",
                     r.loudest, r.safeScale.c_str());
    // Measured on the part analysed, not on the whole sound, since that part is what the output
    // holds.
    const double seconds = static_cast<double>(s.samples) / r.rate;
    if (seconds > TIME_LIMIT)
        std::fprintf(
            out,
            "note: the sound analysed lasts %.3f s; the synthesizer plays its first %.2f s "
            "(trackmill-prepare --from and --to choose another window)\n",
            seconds, TIME_LIMIT);
}

} // namespace

// The three parts describe a finished output, so they wait for written; the failure is passed on
// in either case.
void print_report(const Report &report, const Console &console) {
    if (report.written) {
        print_read(report, console.out);
        print_settings(report.settings, console.out);
        print_written(report, console.out);
    }
    say_kept(console, report.failure);
}

// A finished state carries no figures, so it prints the closing text alone. The flush makes each
// state appear at once, even where out is buffered.
void print_progress(const ProgressShown &shown, std::FILE *out) {
    if (shown.finished)
        std::fputs(MSG_PROGRESS_END.format, out);
    else
        std::fprintf(out, MSG_PROGRESS.format, shown.percent, shown.timesRealTime);
    std::fflush(out);
}

} // namespace analyze
