// The run of trackmill-analyze once its options are read, as a step that
// returns its report, and the printer of that report.
//
// The sound is read twice, a block at a time: once for its loudest sample
// and the frames its fundamental is estimated from, once for the analysis,
// whose frames' peaks are found on several threads a batch at a time and
// tracked in order, each frame written once it is settled.
#pragma once

#include <cstdint>
#include <string>

#include "analyze_options.h"
#include "atomic_output.h"
#include "console.h"
#include "fundamental.h"
#include "low_band.h"

namespace analyze {

// The settings the analysis ran with, all chosen.
struct Settings {
    double rate = 0;
    double fundamental = 0; // Hz: given, estimated, or the default
    enum Source { Given, Estimated, LowestPeak, Default } source = Default;
    double resolution = 0, window = 0, drift = 0; // Hz
    double hop = 0;                               // seconds
    int hopSamples = 0, windowLength = 0, transform = 0;
    double floorDb = -90;
    double minDuration = 0; // seconds
    int leastFrames = 0;
    LowBandShape lowBand; // below the main band's reach
    std::int64_t from = 0, samples = 0; // the part of the sound analysed
};

struct Report {
    std::string input; // as named
    int rate = 0, channels = 0, channel = 0;
    std::int64_t soundSamples = 0; // of the whole sound
    Settings settings;
    FundamentalEstimate estimate;
    double peakSample = 0;
    bool written = false;
    std::string outputPath;
    std::int64_t frames = 0, rows = 0, partials = 0;
    double loudest = 0;    // of the amplitudes written
    std::string safeScale; // trackmill's -s for loudest, above 1
    AtomicOutput pending;  // written, and put in place only after the report
    LoggedMessage failure; // empty after a run that succeeded
};

// How far an analysis is, as its watcher is told a few times a second;
// once more, finished, at the end of an analysis that told any.
struct ProgressShown {
    int percent = 0;
    double timesRealTime = 0;
    bool finished = false;
};

struct ProgressWatcher {
    void (*see)(void *context, const ProgressShown &shown) = nullptr; // null: nobody watches
    void *context = nullptr;
};

// Analyses the input of the options into a temporary file for their
// output, left for commit_after_report once the report is out, telling the
// watcher how far it is.
Report run_analyze(const Options &options, const ProgressWatcher &watcher);

// A sound in memory: the bytes of a sound file, or samples of one channel
// at a rate; neither, for the options' input file.
struct SoundInMemory {
    const std::string *file = nullptr;
    const float *samples = nullptr;
    std::size_t count = 0;
    int rate = 0;
};

// The same analysis of a sound in memory (named by the options' input) or
// of the input file into *bytes (the options' output only names it, and may be null). The
// report has no output to put in place.
Report analyze_in_memory(const Options &options, const SoundInMemory &sound, std::string *bytes);

int exit_status(const Report &report);

// Prints the report on console's standard output, the failure on its
// standard error.
void print_report(const Report &report, const Console &console);

// Shows how far the analysis is on out, a line rewritten in place, and
// clears it once finished.
void print_progress(const ProgressShown &shown, std::FILE *out);

// The settings for a sound at rate from the request and the estimate of
// its fundamental.
Settings choose_settings(const AnalysisRequest &request, const FundamentalEstimate &estimate,
                         double rate);

} // namespace analyze
