// The run of trackmill-render: the output's format; the input read, or
// converted from SDIF in memory by trackmill's own conversion; the
// breakpoint file checked; the mix rendered; normalised or clipped; written
// through a temporary file renamed on success; the report.
#include "run_render.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "atomic_output.h"
#include "breakpoint_reader.h"
#include "conversion.h"
#include "conversion_messages.h"
#include "gzip_input.h"
#include "messages.h"
#include "mix.h"
#include "options.h"
#include "parallel.h"
#include "program_files.h"
#include "render_messages.h"
#include "sdif.h"
#include "synth.h"

namespace render {

namespace {

// trackmill's warnings and errors, not its banner, summary and end, nor
// its want of memory, which the companion says in its own form.
bool trackmill_diagnostic(trackmill::MessageCode code) {
    using enum trackmill::MessageCode;
    for (const trackmill::MessageCode quiet :
         {Banner, NoMemory, TotalPartials, MaxBreakpoints, MaxFrequency, MinFrequency, MaxAmplitude,
          LastFrameTime, Completed, Written}) {
        if (code == quiet)
            return false;
    }
    return true;
}

// What a user can do of a file trackmill refuses for its message of code.
const char *remedy_for(trackmill::MessageCode code) {
    using enum trackmill::MessageCode;
    if (code == IllegalIndex || code == NotFloats || code == FewColumns)
        return "; trackmill-prepare makes it convertible";
    if (code == SkipFailed || code == MatrixHeader || code == RowFailed)
        return "; it is damaged: trackmill-inspect shows where, trackmill-prepare --salvage "
               "converts the frames before it";
    return "";
}

// trackmill's messages during a conversion in memory: its warnings handed
// on as they come, its last error kept.
struct Heard {
    const trackmill::MessageSink *warnings;
    Converted *converted;
};

void hear(void *context, const trackmill::Message &message) {
    const auto *heard = static_cast<const Heard *>(context);
    if (!trackmill_diagnostic(message.code))
        return;
    if (!trackmill::ends_run(message.code)) {
        trackmill::tell(*heard->warnings, message);
        return;
    }
    heard->converted->refusal = message.code;
    trackmill::message_text(message, &heard->converted->why);
}

// Writes the mix times scale into a temporary file, left open for the
// commit. Returns true, or false with the failure and nothing left.
bool write_output(const Options &o, const SoundFormat &format, const Mix &mix, double scale,
                  AtomicOutput *output, std::int64_t *clipped, LoggedMessage *failure) {
    if (!open_output(o.output, output, MSG_CANNOT_CREATE, failure))
        return false;
    std::fflush(output->file);
    const std::string failed =
        write_sound(fileno(output->file), format, o.rate, mix, scale, clipped);
    return flush_output(output, failed.empty() ? nullptr : failed.c_str(), MSG_WRITE_FAILED,
                        failure);
}

// The breakpoint file of the input: as it is, or converted from SDIF.
// Returns true, or false with the failure, or with the notice of an input
// trackmill converts nothing of in *nothing.
bool load_breakpoints(const Options &o, SDIF_Input *input, const trackmill::MessageSink &trackmill,
                      breakpoint_file::Contents *contents, LoggedMessage *failure,
                      LoggedMessage *nothing) {
    if (!SDIF_StartsAsSdif(input)) {
        if (!read_breakpoints(input, contents)) {
            *failure = system_failure(input->error, o.input, MSG_CANNOT_READ, o.input,
                                      std::strerror(input->error));
            return false;
        }
    } else {
        std::vector<unsigned char> kvb;
        const Converted converted =
            convert_in_memory(o.input, o.trackmillOptions, input, trackmill, &kvb);
        if (converted.outcome == Converted::Refused) {
            *failure = bad_file(o.input, MSG_TRACKMILL_REFUSES, o.input, converted.why.c_str(),
                                remedy_for(converted.refusal));
            return false;
        }
        if (converted.outcome == Converted::Nothing) {
            *nothing = message_of(MSG_NOTHING_TO_RENDER, o.input, converted.why.c_str());
            return false;
        }
        *contents = breakpoint_file::parse(
            std::string_view(reinterpret_cast<const char *>(kvb.data()), kvb.size()));
    }
    if (!contents->error.empty()) {
        *failure = bad_file(o.input, MSG_MALFORMED, o.input,
                            breakpoint_file::error_text(*contents).c_str());
        return false;
    }
    return true;
}

// The mix of a breakpoint file's partials or of exact ones, into *mix, the
// format fitted to its length, with the report's figures. Returns true, or
// false with the report's failure in the words given.
template <typename Partials>
bool mix_of(const Partials &contents, const Options &o, const RenderMessages &say,
            SoundFormat *format, Mix *mix, Report *report) {
    const std::int64_t frames = render_frames(contents, o.rate, o.tailMs);
    if (const std::string tooLong = fit_length(frames, format); !tooLong.empty()) {
        report->failure = bad_file(o.output, *say.tooLong, o.output, tooLong.c_str());
        return false;
    }
    const unsigned threads = o.threads > 0 ? o.threads : all_cores();
    Synth synth;
    plan_synth(contents, o.rate, frames, threads, &synth);
    const MixFailure failed = render_mix(synth, std::pow(10.0, o.gainDb / 20), threads, mix);
    if (failed != MixFailure::None) {
        report->failure =
            failed == MixFailure::Scratch
                ? system_failure(mix->error, nullptr, *say.noScratch, reason_of(mix->error))
                : system_failure(ENOMEM, nullptr, *say.noMemory);
        close_mix(mix);
        return false;
    }
    report->partials = synth.partials.size();
    report->frames = synth.frames;
    report->rate = o.rate;
    report->format = format->name;
    report->peak = mix->peak;
    // A mix beyond full scale is scaled down to a peak of -1 dBFS, or clipped.
    report->scale = o.normalize && mix->peak > 1 ? std::pow(10.0, -1.0 / 20) / mix->peak : 1;
    report->nyquistPartials = synth.nyquistPartials;
    return true;
}

// The sound file of a mix_of.
template <typename Partials>
bool sound_of(const Partials &contents, const Options &o, const SoundFormat &format,
              const RenderMessages &say, std::string *sound, Report *report) {
    SoundFormat fitted = format;
    Mix mix;
    if (!mix_of(contents, o, say, &fitted, &mix, report))
        return false;
    const std::string failed =
        write_sound_in_memory(fitted, o.rate, mix, report->scale, &report->clipped, sound);
    close_mix(&mix);
    if (!failed.empty()) {
        report->failure = system_failure(0, nullptr, *say.noScratch, failed.c_str());
        return false;
    }
    report->rendered = true;
    return true;
}

// How this program says a render's failure.
constexpr RenderMessages kSaid{&MSG_BAD_OUTPUT, &MSG_NO_MEMORY, &MSG_NO_SCRATCH};

// The input of the options (its bytes, when given) read and mixed, the
// format fitted to its length, with the report's figures. Returns false
// with the report's failure, or its notice of nothing to render.
bool load_and_mix(const Options &o, const std::string_view *bytes,
                  const trackmill::MessageSink &trackmill, SoundFormat *format, Mix *mix,
                  Report *report) {
    SDIF_Input input;
    if (bytes != nullptr
            ? !open_analysis_bytes(*bytes, o.input, &input, MSG_CANNOT_READ, &report->failure)
            : !open_analysis(o.input, o.output != nullptr ? o.output : "", &input, MSG_CANNOT_OPEN,
                             MSG_SAME_FILE, MSG_CANNOT_READ, &report->failure))
        return false;
    breakpoint_file::Contents contents;
    const bool loaded =
        load_breakpoints(o, &input, trackmill, &contents, &report->failure, &report->nothing);
    SDIF_CloseInput(&input);
    if (!loaded)
        return false;
    return mix_of(contents, o, kSaid, format, mix, report);
}

} // namespace

Converted convert_in_memory(const char *path, const std::vector<std::string> &trackmillOptions,
                            SDIF_Input *input, const trackmill::MessageSink &warnings,
                            std::vector<unsigned char> *bytes) {
    Converted converted;
    Heard heard{&warnings, &converted};
    const trackmill::MessageSink sink{hear, &heard};
    trackmill::RunSettings settings;
    trackmill::Conversion conversion;
    int status = 1;
    if (trackmill::read_trackmill_options(trackmillOptions, &settings, sink)) {
        const auto writer = std::make_unique_for_overwrite<BreakpointWriter>();
        writer->memory = bytes;
        status =
            trackmill::convert_whole_input(path, input, settings, writer.get(), sink, &conversion);
        trackmill::release_conversion(&conversion);
    }
    // Memory that ran out is the companion's failure, said in its own form.
    if (conversion.outOfMemory)
        throw std::bad_alloc();
    converted.outcome = status != 0            ? Converted::Refused
                        : conversion.converted ? Converted::File
                                               : Converted::Nothing;
    converted.why.erase(std::remove(converted.why.begin(), converted.why.end(), '\n'),
                        converted.why.end());
    return converted;
}

Report run_render(const Options &o, const trackmill::MessageSink &trackmill) {
    Report report;
    SoundFormat format;
    const std::string unfit = sound_format(o.output, o.bits, o.rate, &format);
    if (!unfit.empty()) {
        report.failure = bad_option(o.output, MSG_BAD_OUTPUT, o.output, unfit.c_str());
        return report;
    }
    Mix mix;
    if (!load_and_mix(o, nullptr, trackmill, &format, &mix, &report))
        return report;
    const bool written = write_output(o, format, mix, report.scale, &report.pending,
                                      &report.clipped, &report.failure);
    close_mix(&mix);
    report.rendered = written;
    return report;
}

bool render_in_memory(const breakpoint_file::Contents &contents, const Options &o,
                      const SoundFormat &format, const RenderMessages &say, std::string *sound,
                      Report *report) {
    return sound_of(contents, o, format, say, sound, report);
}

bool render_in_memory(const std::vector<ExactPartial> &partials, const Options &o,
                      const SoundFormat &format, const RenderMessages &say, std::string *sound,
                      Report *report) {
    return sound_of(partials, o, format, say, sound, report);
}

Report render_samples(const Options &o, const std::string_view *bytes,
                      const trackmill::MessageSink &trackmill, std::vector<float> *samples) {
    Report report;
    SoundFormat format;
    sound_format("samples.wav", "32f", o.rate, &format);
    Mix mix;
    if (!load_and_mix(o, bytes, trackmill, &format, &mix, &report))
        return report;
    if (const std::string failed = read_scaled_mix(mix, report.scale, samples, &report.clipped);
        !failed.empty())
        report.failure = system_failure(0, nullptr, MSG_NO_SCRATCH, failed.c_str());
    close_mix(&mix);
    report.rendered = report.failure.message == nullptr;
    return report;
}

int exit_status(const Report &report) {
    return report.rendered || report.nothing.message != nullptr ? 0 : 1;
}

} // namespace render
