// The run of trackmill-render once its options are read, as a step that
// returns its report, and the printer of that report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_output.h"
#include "breakpoint_reader.h"
#include "console.h"
#include "conversion_messages.h"
#include "mix.h"
#include "render_options.h"
#include "sdif_read.h"
#include "synth.h"

namespace render {

// What a run rendered, or the message that stopped it.
struct Report {
    bool rendered = false;
    std::size_t partials = 0; // that sound
    std::int64_t frames = 0;  // samples of each channel
    int rate = 0;
    std::string format;       // e.g. "24-bit WAV"
    double peak = 0;          // of the mix, before any scaling: 1 is full scale
    double scale = 1;         // below 1 when the mix was scaled down to -1 dBFS
    std::int64_t clipped = 0; // samples clipped to full scale
    int nyquistPartials = 0;  // partials silent somewhere at half the rate
    AtomicOutput pending;     // written, and put in place only after the report
    LoggedMessage failure;    // empty after a run that succeeded
    LoggedMessage nothing;    // an input trackmill converts nothing of: no sound, status 0
};

// Renders the input of the options into a temporary file for their output,
// left for commit_after_report once the report is out. An SDIF input is
// converted as trackmill would convert it, its warnings handed to trackmill
// as they come (its errors are the report's).
Report run_render(const Options &options, const trackmill::MessageSink &trackmill);

// What trackmill's conversion came to: a breakpoint file, nothing to
// convert (status 0: too few frames), or a refusal (status 1); why, as
// trackmill says it, on one line, and which of its messages that is.
struct Converted {
    enum Outcome { File, Nothing, Refused } outcome = Refused;
    std::string why;
    trackmill::MessageCode refusal = trackmill::MessageCode::Usage;
};

// Converts the SDIF input, open at its start, in memory as trackmill would
// convert path with its options (-sN, -pN) into bytes, trackmill's warnings
// handed to warnings as they come; its errors and its notice of nothing to
// convert are returned.
Converted convert_in_memory(const char *path, const std::vector<std::string> &trackmillOptions,
                            SDIF_Input *input, const trackmill::MessageSink &warnings,
                            std::vector<unsigned char> *bytes);

// The texts a program says a render's failure with: a format that cannot
// hold its length (the output, why), memory that ran out, a scratch file
// that failed (the system's reason).
struct RenderMessages {
    const MessageText *tooLong, *noMemory, *noScratch;
};

// Renders contents at the options' rate, gain, tail and threads, as
// run_render does, and appends the sound file in format to *sound, with
// the report's figures: its length, peak, the scale it is written with
// (normalised or not, as the options say), the samples clipped and its
// partials. Returns true, or false with the report's failure said as say
// says it.
bool render_in_memory(const breakpoint_file::Contents &contents, const Options &options,
                      const SoundFormat &format, const RenderMessages &say, std::string *sound,
                      Report *report);

// The same for partials in double precision: an analysis's own values.
bool render_in_memory(const std::vector<ExactPartial> &partials, const Options &options,
                      const SoundFormat &format, const RenderMessages &say, std::string *sound,
                      Report *report);

// The samples run_render writes as 32-bit floats (--bits 32f) for the
// options' input, a path or, when given, the bytes of a file that
// options.input names in the messages, at their rate, gain, tail and
// threads, normalised as they say: into *samples, with the report (no
// output, nothing pending).
Report render_samples(const Options &options, const std::string_view *bytes,
                      const trackmill::MessageSink &trackmill, std::vector<float> *samples);

// The exit status of a run: 0, or 1 after a failure (and nothing left of
// the output).
int exit_status(const Report &report);

// Prints the report on console's standard output, the failure on its
// standard error.
void print_report(const Report &report, const Console &console);

// Prints a warning of trackmill's on its stream of console, as trackmill
// prints it.
void print_trackmill_warning(const trackmill::Message &message, const Console &console);

} // namespace render
