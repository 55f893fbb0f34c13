// trackmill-analyze for the library's callers: include/trackmill/analysis.h.
#include "trackmill/analysis.h"

#include "analyze_messages.h"
#include "analyze_options.h"
#include "program_files.h"
#include "run_analyze.h"

namespace trackmill {

// Runs the trackmill-analyze analysis within the caller's process: the settings become named
// options, the sound goes in by path, file bytes or samples, and the SDIF bytes that come out are
// parsed into *analysis. A refused setting or a failed analysis returns false before anything is
// parsed.
bool analyze(const Recording &recording, const AnalyzeSettings &s, Analysis *analysis,
             Failure *failure) {
    std::vector<command_line::Named> named;
    command_line::add_number(&named, "resolution", s.resolution);
    command_line::add_number(&named, "window", s.window);
    command_line::add_number(&named, "hop", s.hop);
    command_line::add_number(&named, "floor", s.floor);
    command_line::add_number(&named, "drift", s.drift);
    command_line::add_number(&named, "min-duration", s.minDuration);
    command_line::add_number(&named, "f0", s.f0);
    command_line::add_number(&named, "from", s.from);
    command_line::add_number(&named, "to", s.to);
    command_line::add_number(&named, "channel", s.channel);
    command_line::add_number(&named, "threads", s.threads);
    analyze::Options options;
    // Borrowed from recording, which has to outlive the run.
    options.input = recording.file.path.c_str();
    if (!command_line::take_settings(analyze::COMMAND_LINE, named, &options, failure))
        return false;
    // held.file may point at this copy, so it has to stay alive until analyze_in_memory returns.
    const std::string file(recording.file.bytes);
    analyze::SoundInMemory held;
    // Samples win over file bytes; with neither, held stays empty and only options.input names the
    // sound.
    if (recording.samples != nullptr)
        held = {.samples = recording.samples, .count = recording.count, .rate = recording.rate};
    else if (recording.file.inMemory)
        held.file = &file;
    std::string sdif;
    const analyze::Report report = analyze::analyze_in_memory(options, held, &sdif);
    // A null message is what marks success.
    if (report.failure.message != nullptr) {
        *failure = failure_of(report.failure, "trackmill-analyze",
                              recording.file.inMemory || recording.samples != nullptr);
        return false;
    }
    return read_sdif(bytes_source(sdif), std::nullopt, analysis, failure);
}

} // namespace trackmill
