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
#include <vector>

#include "atomic_output.h"
#include "breakpoint_reader.h"
#include "conversion.h"
#include "messages.h"
#include "mix.h"
#include "parallel.h"
#include "program_files.h"
#include "render_messages.h"
#include "sdif.h"
#include "synth.h"

namespace render {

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
    trackmill::RunSettings settings;
    if (!trackmill::read_trackmill_options(o.trackmillOptions, &settings, trackmillConsole))
        return 1;
    const auto writer = std::make_unique_for_overwrite<BreakpointWriter>();
    writer->memory = bytes;
    trackmill::Conversion conversion;
    const int status = trackmill::convert_whole_input(o.input, input, settings, writer.get(),
                                                      trackmillConsole, &conversion);
    trackmill::release_conversion(&conversion);
    // An input trackmill would end without converting has nothing to render.
    return status == 0 && conversion.converted ? 0 : 1;
}

// The breakpoint file of the input: as it is, or converted from SDIF.
// Returns true, or false with the failure (none when trackmill's own
// message said why).
bool load_breakpoints(const Options &o, SDIF_Input *input, const Console &trackmill,
                      std::vector<unsigned char> *kvb, LoggedMessage *failure) {
    if (!SDIF_StartsAsSdif(input)) {
        if (read_all(input, kvb))
            return true;
        *failure = message_of(MSG_CANNOT_READ, o.input, std::strerror(input->error));
        return false;
    }
    return convert_sdif(o, input, trackmill, kvb) == 0;
}

// Writes the mix times scale into a temporary file, left open for the
// commit. Returns true, or false with the failure and nothing left.
bool write_output(const Options &o, const SoundFormat &format, const Mix &mix, double scale,
                  AtomicOutput *output, std::int64_t *clipped, LoggedMessage *failure) {
    if (!open_output(o.output, output, MSG_CANNOT_CREATE, failure))
        return false;
    std::fflush(output->file);
    const std::string failed = write_sound(fileno(output->file), format, o.rate, mix, scale, clipped);
    return flush_output(output, failed.empty() ? nullptr : failed.c_str(), MSG_WRITE_FAILED,
                        failure);
}

} // namespace

Report run_render(const Options &o, const Console &trackmill) {
    Report report;
    SoundFormat format;
    const std::string unfit = sound_format(o.output, o.bits, o.rate, &format);
    if (!unfit.empty()) {
        report.failure = message_of(MSG_BAD_OUTPUT, o.output, unfit.c_str());
        return report;
    }
    SDIF_Input input;
    if (!open_input_not_output(o.input, o.output, &input, MSG_CANNOT_OPEN, MSG_SAME_FILE,
                               &report.failure))
        return report;
    std::vector<unsigned char> kvb;
    const bool loaded = load_breakpoints(o, &input, trackmill, &kvb, &report.failure);
    SDIF_CloseInput(&input);
    if (!loaded)
        return report;
    const breakpoint_file::Contents contents = breakpoint_file::parse(
        std::string_view(reinterpret_cast<const char *>(kvb.data()), kvb.size()));
    kvb = {};
    if (!contents.error.empty()) {
        report.failure =
            message_of(MSG_MALFORMED, o.input, breakpoint_file::error_text(contents).c_str());
        return report;
    }
    const std::int64_t frames = render_frames(contents, o.rate, o.tailMs);
    if (const std::string tooLong = fit_length(frames, &format); !tooLong.empty()) {
        report.failure = message_of(MSG_BAD_OUTPUT, o.output, tooLong.c_str());
        return report;
    }
    const unsigned threads = o.threads > 0 ? o.threads : all_cores();
    Synth synth;
    plan_synth(contents, o.rate, frames, threads, &synth);
    Mix mix;
    const MixFailure failed = render_mix(synth, std::pow(10.0, o.gainDb / 20), threads, &mix);
    if (failed != MixFailure::None) {
        report.failure = failed == MixFailure::Memory
                             ? message_of(MSG_NO_MEMORY)
                             : message_of(MSG_NO_SCRATCH, reason_of(mix.error));
        close_mix(&mix);
        return report;
    }
    // A mix beyond full scale is scaled down to a peak of -1 dBFS, or clipped.
    const double scale = o.normalize && mix.peak > 1 ? std::pow(10.0, -1.0 / 20) / mix.peak : 1;
    std::int64_t clipped = 0;
    const bool written =
        write_output(o, format, mix, scale, &report.pending, &clipped, &report.failure);
    close_mix(&mix);
    if (!written)
        return report;
    report.rendered = true;
    report.partials = synth.partials.size();
    report.frames = synth.frames;
    report.rate = o.rate;
    report.format = format.name;
    report.peak = mix.peak;
    report.scale = scale;
    report.clipped = clipped;
    report.nyquistPartials = synth.nyquistPartials;
    return report;
}

int exit_status(const Report &report) {
    return report.rendered ? 0 : 1;
}

} // namespace render
