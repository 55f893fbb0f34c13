// trackmill-render's report on standard output.
#include <cmath>
#include <cstdio>

#include "program_files.h"
#include "run_render.h"

namespace render {

namespace {

// Turns a run's Report into text, kept messages first and figures only if sound was rendered, and
// passes trackmill's warnings on to the stream their code selects.
double decibels(double factor) {
    // Amplitude ratio: 1 gives 0 dB, 0.5 about -6.0, and 0 minus infinity, which print_report
    // avoids by testing for a zero peak first.
    return 20 * std::log10(factor);
}

} // namespace

void print_report(const Report &r, const Console &console) {
    say_kept(console, r.failure);
    say_kept(console, r.nothing);
    // A run that stopped early can leave rate at 0, and the duration below divides by it.
    if (!r.rendered)
        return;
    std::FILE *out = console.out;
    std::fprintf(out, "rendered: %zu partial%s, %.3f s at %d Hz, %s, %lld samples\n", r.partials,
                 plural(static_cast<std::int64_t>(r.partials)),
                 static_cast<double>(r.frames) / r.rate, r.rate, r.format.c_str(),
                 static_cast<long long>(r.frames));
    // With normalising on, a peak of 2 gives a scale of about 0.446, printed as +6.0 dBFS scaled
    // down by 7.0 dB.
    if (r.peak == 0)
        std::fputs("peak: silence\n", out);
    else if (r.scale < 1)
        std::fprintf(out,
                     "peak: the mix reached %+.1f dBFS and was scaled down by %.1f dB to -1.0 "
                     "dBFS\n",
                     decibels(r.peak), -decibels(r.scale));
    else
        std::fprintf(out, "peak: %.1f dBFS\n", decibels(r.peak));
    if (r.clipped > 0)
        std::fprintf(out, "clipped: %lld sample%s beyond full scale\n",
                     static_cast<long long>(r.clipped), plural(r.clipped));
    if (r.nyquistPartials > 0)
        std::fprintf(out, "silent at half the sample rate and above: %d partial%s\n",
                     r.nyquistPartials, plural(r.nyquistPartials));
}

void print_trackmill_warning(const trackmill::Message &message, const Console &console) {
    const std::string text = trackmill::message_text(message);
    // Written by length, not as a format, so a percent sign in the text stays literal.
    std::fwrite(text.data(), 1, text.size(),
                trackmill::to_standard_error(message.code) ? console.err : console.out);
}

} // namespace render
