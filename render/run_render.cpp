// The run of trackmill-render: the output's format; the input read, or
// converted from SDIF in memory by trackmill's own conversion; the
// breakpoint file checked; the mix rendered; normalised or clipped; written
// through a temporary file renamed on success; the report.
#include "run_render.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "atomic_output.h"
#include "breakpoint_reader.h"
#include "conversion.h"
#include "messages.h"
#include "mix.h"
#include "render_messages.h"
#include "program_files.h"
#include "sdif.h"
#include "synth.h"

using namespace render;

namespace {

// trackmill's warnings and errors, not its banner, summary and end.
bool trackmill_diagnostic(const MessageText &message) {
    using namespace trackmill;
    for (const MessageText *quiet : {&MSG_BANNER, &MSG_TOTAL_PARTIALS, &MSG_MAX_BREAKPOINTS,
                                     &MSG_MAX_FREQUENCY, &MSG_MIN_FREQUENCY, &MSG_MAX_AMPLITUDE,
                                     &MSG_LAST_FRAME_TIME, &MSG_COMPLETED, &MSG_WRITTEN}) {
        if (&message == quiet)
            return false;
    }
    return true;
}

// Converts the SDIF input in memory as trackmill would. Returns its status.
int convert_sdif(const Options &o, SDIF_Input *input, const Console &console,
                 std::vector<unsigned char> *bytes) {
    Console trackmillConsole = console;
    trackmillConsole.shown = trackmill_diagnostic;
    RunSettings settings;
    if (!read_trackmill_options(o.trackmillOptions, &settings, trackmillConsole))
        return 1;
    const SdifResult header = SDIF_ReadGlobalHeader(input);
    if (header != SDIF_Ok) {
        say(trackmillConsole, trackmill::MSG_CANNOT_OPEN, o.input, SDIF_PrintableErrorText(header));
        return 1;
    }
    const auto writer = std::make_unique_for_overwrite<BreakpointWriter>();
    writer->memory = bytes;
    Conversion conversion;
    const int status = convert_input(input, settings, writer.get(), trackmillConsole, &conversion);
    release_conversion(&conversion);
    // An input trackmill would end without converting has nothing to render.
    return status == 0 && conversion.converted ? 0 : 1;
}

// The breakpoint file of the input: as it is, or converted from SDIF.
int load_breakpoints(const Options &o, SDIF_Input *input, const Console &console,
                     std::string *kvb) {
    const unsigned char *head = nullptr;
    if (SDIF_Peek(input, 4, &head) != 4 || std::memcmp(head, "SDIF", 4) != 0) {
        if (read_all(input, kvb))
            return 0;
        say(console, MSG_CANNOT_OPEN, o.input, std::strerror(errno));
        return 1;
    }
    std::vector<unsigned char> bytes;
    const int status = convert_sdif(o, input, console, &bytes);
    kvb->assign(bytes.begin(), bytes.end());
    return status;
}

// Writes the mix times scale through a temporary file. Returns the status.
int write_output(const Options &o, const SoundFormat &format, const Mix &mix, double scale,
                 std::int64_t *clipped, const Console &console) {
    AtomicOutput output;
    if (!open_atomic_output(o.output, &output)) {
        say(console, MSG_CANNOT_CREATE, o.output, std::strerror(errno));
        return 1;
    }
    std::fflush(output.file);
    const std::string failed = write_sound(fileno(output.file), format, o.rate, mix, scale, clipped);
    if (!failed.empty()) {
        abandon_atomic_output(&output);
        say(console, MSG_WRITE_FAILED, o.output, failed.c_str());
        return 1;
    }
    if (!commit_atomic_output(&output)) {
        say(console, MSG_WRITE_FAILED, o.output, std::strerror(errno));
        return 1;
    }
    return 0;
}

double decibels(double factor) {
    return 20 * std::log10(factor);
}

void print_report(const Options &o, const SoundFormat &format, const Synth &synth,
                  const Mix &mix, double scale, std::int64_t clipped, const Console &console) {
    std::FILE *out = console.out;
    std::fprintf(out, "rendered: %zu partial%s, %.3f s at %d Hz, %s, %lld samples\n",
                 synth.partials.size(), plural(static_cast<std::int64_t>(synth.partials.size())),
                 static_cast<double>(synth.frames) / o.rate, o.rate, format.name.c_str(),
                 static_cast<long long>(synth.frames));
    if (mix.peak == 0)
        std::fputs("peak: silence\n", out);
    else if (scale < 1)
        std::fprintf(out,
                     "peak: the mix reached %+.1f dBFS and was scaled down by %.1f dB to -1.0 "
                     "dBFS\n",
                     decibels(mix.peak), -decibels(scale));
    else
        std::fprintf(out, "peak: %.1f dBFS\n", decibels(mix.peak));
    if (clipped > 0)
        std::fprintf(out, "clipped: %lld sample%s beyond full scale\n",
                     static_cast<long long>(clipped), plural(clipped));
    if (synth.nyquistPartials > 0)
        std::fprintf(out, "silent at half the sample rate and above: %d partial%s\n",
                     synth.nyquistPartials, plural(synth.nyquistPartials));
}

} // namespace

int run_render(const Options &o, const Console &console) {
    SoundFormat format;
    const std::string unfit = sound_format(o.output, o.bits, o.rate, &format);
    if (!unfit.empty()) {
        say(console, MSG_BAD_OUTPUT, o.output, unfit.c_str());
        return 1;
    }
    SDIF_Input input;
    if (!open_input_not_output(o.input, o.output, &input, MSG_CANNOT_OPEN, MSG_SAME_FILE, console))
        return 1;
    std::string kvb;
    const int loaded = load_breakpoints(o, &input, console, &kvb);
    SDIF_CloseInput(&input);
    if (loaded != 0)
        return 1;
    const breakpoint_file::Contents contents = breakpoint_file::parse(kvb);
    kvb.clear();
    kvb.shrink_to_fit();
    if (!contents.error.empty()) {
        say(console, MSG_MALFORMED, o.input, breakpoint_file::error_text(contents).c_str());
        return 1;
    }
    Synth synth;
    plan_synth(contents, o.rate, render_frames(contents, o.rate, o.tailMs), &synth);
    Mix mix;
    const unsigned threads = o.threads > 0 ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    if (!render_mix(synth, std::pow(10.0, o.gainDb / 20), threads, &mix)) {
        say(console, MSG_NO_SCRATCH, std::strerror(errno));
        close_mix(&mix);
        return 1;
    }
    // A mix beyond full scale is scaled down to a peak of -1 dBFS, or clipped.
    const double scale = o.normalize && mix.peak > 1 ? std::pow(10.0, -1.0 / 20) / mix.peak : 1;
    std::int64_t clipped = 0;
    const int status = write_output(o, format, mix, scale, &clipped, console);
    if (status == 0)
        print_report(o, format, synth, mix, scale, clipped, console);
    close_mix(&mix);
    return status;
}
